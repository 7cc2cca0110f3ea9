#include "media/DecodeCache.h"

#include "media/DecoderPool.h"
#include "media/ImageEntry.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

std::atomic<CDecodeCache*> g_pCurrent{nullptr};

size_t RepresentationBytes(EP_Representation representation)
{
    switch (representation) {
    case EPR_Uint8:
    case EPR_Sint8:
        return 1;
    case EPR_Uint16:
    case EPR_Sint16:
        return 2;
    case EPR_Uint32:
    case EPR_Sint32:
        return 4;
    }
    return 4;
}

} // namespace

CDecodeCache::CDecodeCache(size_t nBudgetBytes, int nThreads, Poster post)
    : m_nBudget(nBudgetBytes), m_owner(std::this_thread::get_id()), m_post(std::move(post)),
      m_pDeliveryPosted(std::make_shared<std::atomic<bool>>(false))
{
    m_pPool = std::make_unique<CDecoderPool>(nThreads, [this] { OnWorkerDone(); });
}

CDecodeCache::~CDecodeCache()
{
    m_pPool.reset(); // no worker calls back after this
    CDecodeCache* self = this;
    g_pCurrent.compare_exchange_strong(self, nullptr);
}

CDecodeCache* CDecodeCache::Current()
{
    // Only the user-interface thread sees the cache: a worker's scratch entry loads its file itself.
    CDecodeCache* pCache = g_pCurrent.load();
    return pCache != nullptr && std::this_thread::get_id() == pCache->m_owner ? pCache : nullptr;
}

void CDecodeCache::SetCurrent(CDecodeCache* pCache)
{
    g_pCurrent.store(pCache);
}

size_t CDecodeCache::DefaultBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    const size_t cap = size_t(2) << 30;
    if (pages <= 0 || pageSize <= 0)
        return size_t(512) << 20;
    return std::min(static_cast<size_t>(pages) / 4 * static_cast<size_t>(pageSize), cap);
}

size_t CDecodeCache::EstimateBytes(const CImageEntry& image)
{
    size_t bytes = sizeof(CImageEntry);
    if (image.m_pImage) {
        if (const DiPixel* inter = image.m_pImage->getInterData())
            bytes += static_cast<size_t>(inter->getCount()) * static_cast<size_t>(inter->getPlanes()) *
                     RepresentationBytes(inter->getRepresentation());
    }
    if (DcmItem* dataset = image.GetDataset()) {
        DcmElement* pixelData = nullptr;
        // One position of a stack leaves the other frames' pixel data in the file.
        if (dataset->findAndGetElement(DCM_PixelData, pixelData, OFFalse).good() && pixelData &&
            (image.m_nFirstFrame < 0 || pixelData->valueLoaded()))
            bytes += pixelData->getLength();
    }
    std::error_code error;
    const auto fileSize = std::filesystem::file_size(image.m_strFilePath, error);
    if (!error && image.m_nFirstFrame < 0)
        bytes += static_cast<size_t>(fileSize);
    return bytes;
}

std::unique_ptr<CImageEntry> CDecodeCache::Remove(const void* pKey)
{
    auto it = m_index.find(pKey);
    if (it == m_index.end())
        return nullptr;
    std::unique_ptr<CImageEntry> image = std::move(it->second->pImage);
    m_nBytes -= it->second->nBytes;
    m_lru.erase(it->second);
    m_index.erase(it);
    return image;
}

bool CDecodeCache::Adopt(CImageEntry& entry)
{
    if (entry.m_pFileFormat || !Contains(entry))
        return false;
    std::unique_ptr<CImageEntry> image = Remove(&entry);
    entry.MoveDecodedFrom(*image);
    return entry.IsLoaded();
}

void CDecodeCache::PrefetchWindow(const CImageEntry& entry, int nFirst, bool bWaited)
{
    auto it = m_windowsAhead.find(&entry);
    if (it != m_windowsAhead.end() && it->second->nFirst == nFirst) {
        it->second->bWaited = it->second->bWaited || bWaited;
        return; // on its way, or there
    }
    if (it != m_windowsAhead.end() && it->second->bWaited && !it->second->bArrived && !bWaited)
        return; // a window a cell waits for comes first
    DropWindowAhead(entry);
    m_windowsAhead[&entry] = std::make_unique<CWindowAhead>(CWindowAhead{&entry, nFirst, false, bWaited});
    Resubmit();
}

const CDecodeCache::CItem* CDecodeCache::FindWindow(const CImageEntry& entry, int frame) const
{
    auto it = m_windowsAhead.find(&entry);
    if (it == m_windowsAhead.end())
        return nullptr;
    auto cached = m_index.find(it->second.get());
    if (cached == m_index.end())
        return nullptr;
    const CImageEntry& window = *cached->second->pImage;
    if (!window.IsLoaded() || frame < window.m_nVideoFirst ||
        frame >= window.m_nVideoFirst + static_cast<int>(window.m_pImage->getFrameCount()))
        return nullptr;
    return &*cached->second;
}

bool CDecodeCache::HasWindow(const CImageEntry& entry, int frame) const
{
    return FindWindow(entry, frame) != nullptr;
}

int CDecodeCache::WindowAhead(const CImageEntry& entry, bool& arrived) const
{
    auto it = m_windowsAhead.find(&entry);
    arrived = it != m_windowsAhead.end() && it->second->bArrived;
    return it != m_windowsAhead.end() ? it->second->nFirst : -1;
}

std::unique_ptr<CImageEntry> CDecodeCache::TakeWindow(const CImageEntry& entry, int frame)
{
    if (!FindWindow(entry, frame))
        return nullptr;
    auto it = m_windowsAhead.find(&entry);
    std::unique_ptr<CImageEntry> image = Remove(it->second.get());
    m_windowsAhead.erase(it);
    return image;
}

void CDecodeCache::DropWindowAhead(const CImageEntry& entry)
{
    auto it = m_windowsAhead.find(&entry);
    if (it == m_windowsAhead.end())
        return;
    m_pending.erase(it->second.get());
    std::unique_ptr<CImageEntry> gone = Remove(it->second.get());
    m_windowsAhead.erase(it);
}

bool CDecodeCache::IsWindowKey(const void* pKey) const
{
    return std::any_of(m_windowsAhead.begin(), m_windowsAhead.end(),
                       [pKey](const auto& window) { return window.second.get() == pKey; });
}

void CDecodeCache::Release(CImageEntry& entry)
{
    if (!entry.IsLoaded())
        return;
    auto image = std::make_unique<CImageEntry>();
    image->MoveDecodedFrom(entry);
    // A decoded image comes back as a fresh load would give it: the file's first window (or its
    // minimum-maximum window) and normal polarity, whatever the user did to it meanwhile.
    DicomImage& decoded = *image->m_pImage;
    const EP_Interpretation photometric = decoded.getPhotometricInterpretation();
    if (photometric == EPI_Monochrome1 || photometric == EPI_Monochrome2) {
        // An enhanced image's windows come from its functional groups, not the library's list.
        if (image->m_bFrameWindows && !image->m_pStoredWindows.empty())
            decoded.setWindow(image->m_pStoredWindows.front().first, image->m_pStoredWindows.front().second);
        else if (image->m_nStoredWindows > 0)
            decoded.setWindow(0);
        else
            decoded.setMinMaxWindow(0);
        decoded.setPolarity(EPP_Normal);
        decoded.getWindow(image->m_dWindowCenter, image->m_dWindowWidth);
    }
    Insert(&entry, std::move(image));
}

void CDecodeCache::Insert(const void* pKey, std::unique_ptr<CImageEntry> pImage)
{
    auto old = m_index.find(pKey);
    if (old != m_index.end()) {
        m_nBytes -= old->second->nBytes;
        std::unique_ptr<CImageEntry> gone = std::move(old->second->pImage);
        m_lru.erase(old->second);
        m_index.erase(old);
    }
    const size_t bytes = EstimateBytes(*pImage);
    m_lru.push_front({pKey, std::move(pImage), bytes});
    m_index[pKey] = m_lru.begin();
    m_nBytes += bytes;
    Evict();
}

void CDecodeCache::Evict()
{
    while (m_nBytes + m_nReserved > m_nBudget && !m_lru.empty()) {
        CItem& last = m_lru.back();
        // Taken out of the list before it is destroyed: its destructor asks this cache to forget it.
        std::unique_ptr<CImageEntry> gone = std::move(last.pImage);
        m_nBytes -= last.nBytes;
        m_index.erase(last.pKey);
        m_lru.pop_back();
    }
}

void CDecodeCache::Forget(const CImageEntry& entry)
{
    // Scratch entries die on worker threads too; they are never keys here.
    if (std::this_thread::get_id() != m_owner)
        return;
    m_pending.erase(&entry);
    DropWindowAhead(entry);
    for (auto& wish : m_wishes)
        wish.second.erase(std::remove(wish.second.begin(), wish.second.end(), &entry), wish.second.end());
    std::unique_ptr<CImageEntry> gone = Remove(&entry);
}

bool CDecodeCache::Contains(const CImageEntry& entry) const
{
    return m_index.count(&entry) != 0;
}

bool CDecodeCache::IsPending(const CImageEntry& entry) const
{
    return m_pending.count(&entry) != 0;
}

void CDecodeCache::Prefetch(const void* pOwner, const std::vector<CImageEntry*>& wanted)
{
    auto it =
        std::find_if(m_wishes.begin(), m_wishes.end(), [pOwner](const auto& w) { return w.first == pOwner; });
    if (wanted.empty()) {
        if (it != m_wishes.end())
            m_wishes.erase(it);
    } else if (it == m_wishes.end()) {
        m_wishes.emplace_back(pOwner, wanted);
    } else {
        it->second = wanted;
    }
    Resubmit();
}

void CDecodeCache::Resubmit()
{
    // What runs now keeps running; what was only queued is queued again from the owners' wishes, so a
    // wish that one owner drops while another still holds it stays on its way.
    std::unordered_map<const void*, uint64_t> pending;
    for (const auto& running : m_pPool->Running()) {
        auto it = m_pending.find(running.first);
        if (it != m_pending.end() && it->second == running.second)
            pending.insert(*it);
    }
    std::vector<CDecodeJob> jobs;
    auto queue = [&](CImageEntry* pEntry) {
        if (!pEntry || pEntry->m_pFileFormat || Contains(*pEntry) || pending.count(pEntry))
            return;
        CDecodeJob job;
        job.pKey = pEntry;
        const auto old = m_pending.find(pEntry);
        job.nSerial = old != m_pending.end() ? old->second : ++m_nSerial;
        job.strMediaDir = pEntry->m_strMediaDir;
        job.fileIDComponents = pEntry->m_fileIDComponents;
        job.nFirstFrame = pEntry->m_nFirstFrame;
        job.nFrameCount = pEntry->m_nFrameCount;
        job.nVideoFirst = pEntry->m_nVideoFirst;
        pending[pEntry] = job.nSerial;
        jobs.push_back(std::move(job));
    };
    // The next window of a playing video first: the frames shown next come from it.
    for (const auto& window : m_windowsAhead) {
        CWindowAhead& ahead = *window.second;
        if (ahead.bArrived || m_index.count(&ahead) || pending.count(&ahead))
            continue;
        CDecodeJob job;
        job.pKey = &ahead;
        const auto old = m_pending.find(&ahead);
        job.nSerial = old != m_pending.end() ? old->second : ++m_nSerial;
        job.strMediaDir = ahead.pEntry->m_strMediaDir;
        job.fileIDComponents = ahead.pEntry->m_fileIDComponents;
        job.nVideoFirst = ahead.nFirst;
        pending[&ahead] = job.nSerial;
        jobs.push_back(std::move(job));
    }
    // The owners take turns, each one's most wanted first: the shown cells of every pane come before
    // any pane's look-ahead.
    size_t longest = 0;
    for (const auto& wish : m_wishes)
        longest = std::max(longest, wish.second.size());
    for (size_t k = 0; k < longest; ++k)
        for (const auto& wish : m_wishes)
            if (k < wish.second.size())
                queue(wish.second[k]);
    m_pending.swap(pending);
    m_pPool->Submit(std::move(jobs), true);
}

void CDecodeCache::AddListener(const void* pOwner, std::function<void(CImageEntry&)> listener)
{
    m_listeners.emplace_back(pOwner, std::move(listener));
}

void CDecodeCache::RemoveListener(const void* pOwner)
{
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [pOwner](const auto& l) { return l.first == pOwner; }),
                      m_listeners.end());
}

void CDecodeCache::OnWorkerDone()
{
    // One delivery waits in the event queue at a time, however many images finish meanwhile.
    if (m_pDeliveryPosted->exchange(true) || !m_post)
        return;
    std::weak_ptr<std::atomic<bool>> token = m_pDeliveryPosted;
    m_post([this, token] {
        if (token.expired())
            return;
        Deliver();
    });
}

void CDecodeCache::Deliver()
{
    m_pDeliveryPosted->store(false);
    std::vector<CDecodeResult> results = m_pPool->TakeResults();
    std::vector<CImageEntry*> arrived;
    for (CDecodeResult& result : results) {
        auto it = m_pending.find(result.pKey);
        if (it == m_pending.end() || it->second != result.nSerial)
            continue; // scrolled past, loaded meanwhile, or the entry is gone
        m_pending.erase(it);
        if (IsWindowKey(result.pKey)) {
            auto* pAhead = static_cast<CWindowAhead*>(const_cast<void*>(result.pKey));
            pAhead->bArrived = true;
            if (result.bLoaded)
                Insert(result.pKey, std::move(result.pImage));
            // A cell waiting for a frame of the window is painted now (or decodes it, when it failed).
            arrived.push_back(const_cast<CImageEntry*>(pAhead->pEntry));
            continue;
        }
        auto* pEntry = const_cast<CImageEntry*>(static_cast<const CImageEntry*>(result.pKey));
        if (pEntry->m_pFileFormat)
            continue; // loaded on the spot meanwhile
        // A failure is not kept: the entry's own load, when its cell is drawn, records it, so the cell
        // turns black instead of waiting for ever.
        if (result.bLoaded)
            Insert(result.pKey, std::move(result.pImage));
        arrived.push_back(pEntry);
    }
    for (CImageEntry* pEntry : arrived) {
        const auto listeners = m_listeners; // a listener may remove itself
        for (const auto& listener : listeners)
            listener.second(*pEntry);
    }
}

void CDecodeCache::WaitIdle()
{
    m_pPool->WaitIdle();
    Deliver();
}

void CDecodeCache::Reserve(size_t nBytes)
{
    m_nReserved += nBytes;
    Evict();
}

void CDecodeCache::Unreserve(size_t nBytes)
{
    m_nReserved -= std::min(nBytes, m_nReserved);
}
