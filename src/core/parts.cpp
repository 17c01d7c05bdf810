#include "core/parts.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace rv2 {

namespace {

struct Job {
    void (*work)(const void* context, std::size_t part);
    const void* context;
    std::size_t parts;
    std::size_t next = 1;                 // the next part to take; the caller has part 0
    std::size_t running = 0;              // parts that workers took and have not finished
    std::exception_ptr failed = nullptr;  // the first exception of a part on a worker
};

// Threads kept for the life of the process: a thread started and ended for
// each part costs more than a part of a few MiB (its stack mapped, cleared
// and unmapped, its start on an idle core), and a command splits several
// passes over its file. Never destroyed: idle workers wait on it until the
// process ends.
class Workers {
public:
    // Offers the job's parts from 1 on to the workers, starting more where
    // fewer are kept than the job has parts to hand out.
    void post(Job& job) {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(&job);
        while (threads_ + 1 < job.parts) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::exception&) {
                break;
            }
            ++threads_;
        }
        if (job.parts - 1 >= threads_) {
            wake_.notify_all();
        } else {
            for (std::size_t k = 1; k < job.parts; ++k) {
                wake_.notify_one();
            }
        }
    }

    // The next part of the job that no one has taken, or `parts`.
    std::size_t take(Job& job) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return takeLocked(job);
    }

    // Takes the parts left from the workers and waits for those they run.
    void finish(Job& job) {
        std::unique_lock<std::mutex> lock(mutex_);
        withdraw(job);
        done_.wait(lock, [&] { return job.running == 0; });
    }

private:
    // No part of the job is handed out after this.
    void withdraw(Job& job) {
        if (job.next < job.parts) {
            job.next = job.parts;
            jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        }
    }

    std::size_t takeLocked(Job& job) {
        if (job.next == job.parts) {
            return job.parts;
        }
        const std::size_t part = job.next++;
        if (job.next == job.parts) {
            jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        }
        return part;
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !jobs_.empty(); });
            Job& job = *jobs_.front();
            const std::size_t part = takeLocked(job);
            ++job.running;
            lock.unlock();
            std::exception_ptr failed;
            try {
                job.work(job.context, part);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            if (failed && !job.failed) {
                job.failed = failed;
                withdraw(job);
            }
            if (--job.running == 0) {
                done_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // a job was posted
    std::condition_variable done_;  // a job's last running part ended
    std::deque<Job*> jobs_;         // jobs with parts that no one has taken
    std::size_t threads_ = 0;
};

Workers& workers() {
    static Workers* const kept = new Workers;
    return *kept;
}

}  // namespace

void runParts(std::size_t parts, void (*work)(const void* context, std::size_t part),
              const void* context) {
    if (parts <= 1) {
        work(context, 0);
        return;
    }
    Job job{work, context, parts};
    Workers& pool = workers();
    pool.post(job);
    // Waits for the workers' parts also when a part here throws.
    struct Finish {
        Workers& pool;
        Job& job;
        ~Finish() { pool.finish(job); }
    } finish{pool, job};
    work(context, 0);
    for (std::size_t part = pool.take(job); part < parts; part = pool.take(job)) {
        work(context, part);
    }
    pool.finish(job);
    if (job.failed) {
        std::rethrow_exception(job.failed);
    }
}

}  // namespace rv2
