/*
 * Runs worker threads that take decode jobs from one shared queue, load each into a fresh scratch
 * CImageEntry and park the result until the owner calls TakeResults. A single mutex guards the
 * queue, the results, the running count and the running list. m_wake wakes workers for new jobs or
 * shutdown, and m_idle wakes WaitIdle. The notify callback runs on the worker after each result is
 * queued, with the lock released.
 */
#include "media/DecoderPool.h"

#include "codec/J2KThreads.h"
#include "media/ImageEntry.h"

#include <algorithm>
#include <exception>

CDecoderPool::CDecoderPool(int nThreads, std::function<void()> notify) : m_notify(std::move(notify))
{
    // Zero or a negative count still starts one worker. Each thread captures this, which is why
    // the destructor must join them all.
    for (int i = 0; i < std::max(nThreads, 1); ++i)
        m_threads.emplace_back([this] { Run(); });
}

CDecoderPool::~CDecoderPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        // Queued jobs never start once stopping is set. A job already decoding still queues its
        // result, then its worker sees the flag and returns.
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

int CDecoderPool::DefaultThreadCount()
{
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

void CDecoderPool::Submit(std::vector<CDecodeJob> jobs, bool bReplace)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (bReplace)
            m_queue.clear();
        for (CDecodeJob& job : jobs)
            m_queue.push_back(std::move(job));
    }
    m_wake.notify_all();
    // A replacing Submit with no jobs can empty the queue, so WaitIdle callers must check again.
    m_idle.notify_all();
}

std::vector<CDecodeResult> CDecoderPool::TakeResults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CDecodeResult> results;
    results.swap(m_results);
    return results;
}

void CDecoderPool::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Both conditions are needed: a popped job that is still decoding leaves the queue empty while
    // m_nRunning is 1.
    m_idle.wait(lock, [this] { return m_queue.empty() && m_nRunning == 0; });
}

size_t CDecoderPool::Pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size() + static_cast<size_t>(m_nRunning);
}

std::vector<std::pair<const void*, uint64_t>> CDecoderPool::Running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void CDecoderPool::Run()
{
    for (;;) {
        CDecodeJob job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
            if (m_bStopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_nRunning;
            // The serial tells a running job apart from a later request for the same key.
            m_running.emplace_back(job.pKey, job.nSerial);
        }
        CDecodeResult result;
        result.pKey = job.pKey;
        result.nSerial = job.nSerial;
        try {
            auto image = std::make_unique<CImageEntry>();
            image->m_strMediaDir = std::move(job.strMediaDir);
            image->m_fileIDComponents = std::move(job.fileIDComponents);
            image->m_nFirstFrame = job.nFirstFrame;
            image->m_nFrameCount = job.nFrameCount;
            image->m_nVideoFirst = job.nVideoFirst;
            std::string error;
            // Several images decoding at once share the cores between them, each on one thread.
            CJ2KDecodeScope decoding;
            result.bLoaded = image->Load(error);
            result.pImage = std::move(image);
        } catch (const std::exception&) {
            // Out of memory: handed back as a failure all the same, so the cell that waits for it is
            // drawn, and the user-interface thread's own load decides.
            result.pImage.reset();
            result.bLoaded = false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results.push_back(std::move(result));
            --m_nRunning;
            const auto me =
                std::find(m_running.begin(), m_running.end(), std::make_pair(result.pKey, result.nSerial));
            if (me != m_running.end())
                m_running.erase(me);
        }
        // Called outside the lock, so the callback may call TakeResults or Pending without
        // deadlocking.
        m_idle.notify_all();
        if (m_notify)
            m_notify();
    }
}
