// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Guard.h"

#include <utility>

namespace engines {

Guard::Guard(std::chrono::milliseconds deadline, std::function<void()> beforeEachJob)
    : deadline_(deadline), beforeEachJob_(std::move(beforeEachJob)), worker_([this] { Work(); }) {}

Guard::~Guard() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

bool Guard::Run(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (started_ != finished_) return false;  // a late job still runs
    job_ = std::move(job);
    const unsigned long long mine = ++started_;
    wake_.notify_one();
    if (!done_.wait_for(lock, deadline_, [&] { return finished_ == mine; })) return false;
    return !failed_;
}

void Guard::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || job_; });
        if (!job_) return;  // stopping, nothing left to run
        std::function<void()> job = std::exchange(job_, nullptr);
        lock.unlock();
        bool failed = false;
        try {
            if (beforeEachJob_) beforeEachJob_();
            job();
        } catch (...) {
            failed = true;
        }
        job = nullptr;  // what it owns goes before the caller hears of it
        lock.lock();
        failed_ = failed;
        ++finished_;
        done_.notify_all();
    }
}

}  // namespace engines
