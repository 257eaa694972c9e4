// Reads and closes the message boxes that this process shows while the
// watcher lives: a thread finds each "#32770" window of the process, takes
// its text and posts IDOK to it, so code under test that calls ShowMessage
// runs on without a user.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MessageBoxWatcher {
public:
    MessageBoxWatcher();
    ~MessageBoxWatcher();  // stops watching; boxes still open stay open
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // The texts of the boxes closed so far, in the order they appeared, as
    // ANSI text of the system code page.
    std::vector<std::string> Messages() const;

private:
    void Watch();

    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    std::thread thread_;
};
