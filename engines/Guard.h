// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The keyboard must never die: every call into the core runs here, on one
// worker thread, and the framework's thread waits for it only so long. A
// call that throws, or that has not returned by the deadline, counts as
// failed, and the caller lets the key through as the US layout gives it (see
// Session.h). While a late call is still running, every later call fails at
// once without waiting, so a hang costs one deadline, not one per key; once
// it returns, the guard takes calls again. One guard serves every input
// context of the process: each Session notes its own failed calls.
//
// Both engines share this; it knows no framework.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace engines {

class Guard {
public:
    // `beforeEachJob`, when given, runs on the worker before each job: a
    // seam for tests, which hold a call there to make it miss its deadline.
    explicit Guard(std::chrono::milliseconds deadline, std::function<void()> beforeEachJob = {});
    // Waits for a late call to end, then stops the worker.
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // Runs `job` on the worker. True when it returned within the deadline
    // without throwing. `job` must own what it touches (capture by value or
    // shared_ptr): after a missed deadline it still runs, with the caller
    // gone.
    bool Run(std::function<void()> job);

private:
    void Work();

    const std::chrono::milliseconds deadline_;
    const std::function<void()> beforeEachJob_;
    std::mutex mutex_;
    std::condition_variable wake_;  // the worker: a job, or stop
    std::condition_variable done_;  // the caller: the job has ended
    std::function<void()> job_;     // guarded by mutex_; empty when idle
    unsigned long long started_ = 0, finished_ = 0;  // jobs, guarded by mutex_
    bool failed_ = false;           // the last job threw
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace engines
