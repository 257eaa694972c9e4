// Wide-text arithmetic of the folder-tree removal, kept free of Windows
// headers so that it builds and can be checked on any host. Capacities and
// lengths count code units of wchar_t, whatever its width.
#pragma once

#include <cstddef>

// Appends `source` to the NUL-terminated text in `destination`, a buffer of
// `capacity` code units. 0 when it fits; otherwise -1 and `destination` is
// left exactly as it was, so a shortened path is never formed.
int AppendWide(wchar_t* destination, std::size_t capacity, const wchar_t* source);

// Code units of the working buffer that receives the conversion of a source
// of `sourceLength` bytes, terminator included.
std::size_t WideWorkingUnits(std::size_t sourceLength);

// The most code units the conversion of `sourceLength` bytes may write into
// that working buffer, given the `needed` count the converter reported for
// the terminated source. 0 when there is nothing to convert.
int WideConversionLimit(std::size_t sourceLength, int needed);

// True when a converted text of `convertedLength` code units and the
// terminator after it lie inside a destination of `capacity` code units.
bool WideTextFits(std::size_t convertedLength, std::size_t capacity);
