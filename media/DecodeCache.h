// Decoded images kept for their return, and the decoder pool that fills them in ahead of scrolling.
//
// A view releases the images it no longer shows into the cache instead of freeing them
// (CImageEntry::Unload), and loading an image takes it back from here before it reads the file
// (CImageEntry::Load). The cache is least-recently-used and bounded by a memory budget; the images the
// views show live in their entries, not here, so they are never evicted. Prefetch asks the pool for the
// images about to be shown; each one that arrives goes into the cache and the listeners are told, so a
// view can paint the cell that waited for it.
//
// Threads: everything here belongs to the user-interface thread, except the pool's workers, which
// touch only their own jobs (see DecoderPool.h). A worker's "done" is turned into a call of Deliver on
// the user-interface thread through the poster given at construction (the ui posts it into Qt's event
// queue); a posted call that arrives after the cache is gone does nothing. The cached images, their
// DcmFileFormat and DicomImage, are owned by the cache until an entry adopts them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct CImageEntry;
class CDecoderPool;

class CDecodeCache {
public:
    // Runs a task on the user-interface thread, later; may be called from any thread.
    using Poster = std::function<void(std::function<void()>)>;

    CDecodeCache(size_t nBudgetBytes, int nThreads, Poster post);
    ~CDecodeCache();
    CDecodeCache(const CDecodeCache&) = delete;
    CDecodeCache& operator=(const CDecodeCache&) = delete;

    // The cache the entries and views use, seen from the thread that made it only; null (the default,
    // and on every other thread) loads everything on the spot, as tools and tests expect.
    static CDecodeCache* Current();
    static void SetCurrent(CDecodeCache* pCache);
    // A quarter of physical memory, at most 2 GB.
    static size_t DefaultBudget();

    // Moves the cached decoded image of the entry into it; true when the entry is loaded now.
    bool Adopt(CImageEntry& entry);
    // Moves the entry's decoded image into the cache, which then evicts down to its budget.
    void Release(CImageEntry& entry);
    // The entry is going away: nothing cached or arriving is kept for it.
    void Forget(const CImageEntry& entry);
    bool Contains(const CImageEntry& entry) const;
    bool IsPending(const CImageEntry& entry) const;

    // Decodes these ahead for one owner (a view), the first most wanted, instead of that owner's earlier
    // wishes; the other owners' wishes stay, taken in turn with these, so two panes never starve each
    // other. Entries loaded, failed, cached or being decoded are left out. An empty list withdraws the
    // owner's wishes.
    void Prefetch(const void* pOwner, const std::vector<CImageEntry*>& wanted);
    // Called on the user-interface thread for each entry whose image has just arrived in the cache, or
    // whose decode failed (loading it then records the failure).
    void AddListener(const void* pOwner, std::function<void(CImageEntry&)> listener);
    void RemoveListener(const void* pOwner);

    // Takes the pool's finished images into the cache and tells the listeners.
    void Deliver();
    // Waits until the pool has nothing left to do, then delivers (tests and benchmarks).
    void WaitIdle();

    // Decodes ahead the window of frames of a long video (CImageEntry::HoldFrame) that starts at frame
    // nFirst, instead of a window asked for earlier; it is kept, within the budget, until TakeWindow.
    // A window asked for with bWaited (a cell shows nothing until it comes) is not replaced by one asked
    // for without it (looking ahead of playing) while it is on its way.
    void PrefetchWindow(const CImageEntry& entry, int nFirst, bool bWaited = false);
    // The window decoded ahead for entry, when it has arrived and holds frame `frame`: moved out of the
    // cache, a loaded scratch entry; null otherwise.
    std::unique_ptr<CImageEntry> TakeWindow(const CImageEntry& entry, int frame);
    // Whether TakeWindow would give a window now.
    bool HasWindow(const CImageEntry& entry, int frame) const;
    // The first frame of the window last asked for entry, -1 when none is; arrived tells whether it has
    // come (it may have been evicted since, or failed to decode).
    int WindowAhead(const CImageEntry& entry, bool& arrived) const;
    // Forgets the window asked for entry, arrived or not (its image was let go).
    void DropWindow(const CImageEntry& entry) { DropWindowAhead(entry); }

    // Memory held elsewhere that counts against the budget (an MPR window's volume): the cache keeps
    // only what is left beside it, and gets it back with Unreserve.
    void Reserve(size_t nBytes);
    void Unreserve(size_t nBytes);
    size_t ReservedBytes() const { return m_nReserved; }

    size_t CachedBytes() const { return m_nBytes; }
    size_t CachedCount() const { return m_lru.size(); }
    size_t Budget() const { return m_nBudget; }

    // What a decoded image costs in memory: its modality values, the pixel data of its dataset and the
    // file as read.
    static size_t EstimateBytes(const CImageEntry& image);

private:
    struct CItem {
        const void* pKey;
        std::unique_ptr<CImageEntry> pImage;
        size_t nBytes;
    };
    // The next window of a long video, decoded and cached under a key of its own: this record's address.
    struct CWindowAhead {
        const CImageEntry* pEntry;
        int nFirst;
        bool bArrived; // arrived (or failed): not asked for again, even once evicted
        bool bWaited;  // a cell waits for it
    };
    void Insert(const void* pKey, std::unique_ptr<CImageEntry> pImage);
    // Takes the cached image of pKey out of the cache, or null.
    std::unique_ptr<CImageEntry> Remove(const void* pKey);
    void DropWindowAhead(const CImageEntry& entry);
    // The cached window of entry when it holds frame `frame`, else null.
    const CItem* FindWindow(const CImageEntry& entry, int frame) const;
    bool IsWindowKey(const void* pKey) const;
    // Queues the owners' wishes afresh, keeping what runs and the serials of what stays queued.
    void Resubmit();
    void Evict();
    void OnWorkerDone();

    size_t m_nBudget;
    size_t m_nBytes = 0;
    size_t m_nReserved = 0;
    std::list<CItem> m_lru; // most recently used first
    std::unordered_map<const void*, std::list<CItem>::iterator> m_index;
    std::unordered_map<const void*, uint64_t> m_pending; // entry -> serial of its latest request
    std::vector<std::pair<const void*, std::vector<CImageEntry*>>> m_wishes; // owner -> wanted, in order
    std::unordered_map<const CImageEntry*, std::unique_ptr<CWindowAhead>> m_windowsAhead;
    uint64_t m_nSerial = 0;
    std::vector<std::pair<const void*, std::function<void(CImageEntry&)>>> m_listeners;
    std::thread::id m_owner;
    Poster m_post;
    std::shared_ptr<std::atomic<bool>> m_pDeliveryPosted; // also the token posted calls check
    std::unique_ptr<CDecoderPool> m_pPool;                // last: its workers stop first
};
