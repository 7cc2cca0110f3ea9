// Worker threads that read and decode image files ahead of the user interface: one per core.
//
// Ownership and threads: a job carries copies of what locating the file needs, never the catalogue's
// entry itself, so a worker touches nothing the user-interface thread uses. Each job decodes into a
// scratch CImageEntry of its own (its DcmFileFormat and DicomImage are made and owned by that worker
// alone); the finished scratch entry is handed over, under the pool's lock, to whoever takes the
// results, and from then on belongs to that thread. DCMTK's shared state (the dictionary, the codec
// list) is locked by DCMTK itself. The pool holds nothing Qt: the owner is told through a callback,
// called on the worker thread, and moves to its own thread from there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct CImageEntry;

struct CDecodeJob {
    const void* pKey = nullptr; // the catalogue entry the result is for; never dereferenced here
    uint64_t nSerial = 0;       // the request's number, so a late result for a reused key is recognised
    std::string strMediaDir;
    std::vector<std::string> fileIDComponents;
    int nFirstFrame = -1; // the entry's frames (CImageEntry::m_nFirstFrame)
    int nFrameCount = 0;
    int nVideoFirst = 0; // the window of a long video (CImageEntry::m_nVideoFirst)
};

struct CDecodeResult {
    const void* pKey = nullptr;
    uint64_t nSerial = 0;
    std::unique_ptr<CImageEntry> pImage; // loaded, or in the failed state; null when it ran out of memory
    bool bLoaded = false;
};

class CDecoderPool {
public:
    // nThreads workers (at least one); notify is called on a worker after each result is queued.
    CDecoderPool(int nThreads, std::function<void()> notify);
    // Drops the queued jobs, lets the running ones finish and joins the workers.
    ~CDecoderPool();
    CDecoderPool(const CDecoderPool&) = delete;
    CDecoderPool& operator=(const CDecoderPool&) = delete;

    // Queues jobs in order, after the queued ones or (bReplace) instead of them: a new scroll position
    // makes the old wishes stale.
    void Submit(std::vector<CDecodeJob> jobs, bool bReplace);
    // The finished results, oldest first.
    std::vector<CDecodeResult> TakeResults();
    // Blocks until no job is queued or running (tests, and shutting a series down in order).
    void WaitIdle();
    // Jobs queued and running.
    size_t Pending() const;
    // The keys and serials of the jobs running now.
    std::vector<std::pair<const void*, uint64_t>> Running() const;
    int ThreadCount() const { return static_cast<int>(m_threads.size()); }

    // The number of cores, at least one.
    static int DefaultThreadCount();

private:
    void Run();

    std::function<void()> m_notify;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<CDecodeJob> m_queue;
    std::vector<CDecodeResult> m_results;
    int m_nRunning = 0;
    std::vector<std::pair<const void*, uint64_t>> m_running;
    bool m_bStopping = false;
    std::vector<std::thread> m_threads;
};
