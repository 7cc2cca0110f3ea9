// Loads the images of a series into a CVolume (or the frames of an enhanced multi-frame image, each
// with the plane and rescale of its functional groups): their headers first (the planes must form a volume,
// and the declared value range fixes the 16-bit offset), then the pixels through a decoder pool, each
// decoded image copied into its slice and dropped at once, so no more than a few decoded images are
// held besides the volume.
//
// Threads: Start, Poll, Cancel and TakeVolume belong to the thread that made the loader; the pool's
// workers decode their own scratch entries (media/DecoderPool.h) and copy each into its own slice of the
// volume being filled, which stays in place until the pool is gone. notify is called on a worker when a
// decoded image is in its slice: the owner then calls Poll on its own thread.
#pragma once

#include "volume/Volume.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CImageEntry;
class CDecoderPool;
struct CDecodeResult;

class CVolumeLoader {
public:
    CVolumeLoader();
    ~CVolumeLoader();
    CVolumeLoader(const CVolumeLoader&) = delete;
    CVolumeLoader& operator=(const CVolumeLoader&) = delete;

    // Reads the headers and starts the decodes; false with the reason when the images cannot form a
    // volume (or it would take more than nMaxBytes).
    bool Start(const std::vector<const CImageEntry*>& images, size_t nMaxBytes, std::string& reason,
               std::function<void()> notify = {}, int nThreads = 0);
    // Copies the decoded images that have arrived into the volume; true once every image is in, or one
    // failed (Failed() then says why).
    bool Poll();
    // Blocks until every image is in; false with Reason() when one failed.
    bool Wait();
    // Stops decoding; what was decoded is dropped.
    void Cancel();

    int Done() const { return m_nDone; }
    int Total() const { return static_cast<int>(m_slots.size()); }
    bool Failed() const { return !m_strReason.empty(); }
    const std::string& Reason() const { return m_strReason; }
    // The bytes the volume will hold.
    size_t Bytes() const;
    // The finished volume (uneven spacing resampled), once Poll or Wait said so without a failure.
    std::unique_ptr<CVolume> TakeVolume();

    // The rescale the loader applies to one frame of an enhanced image stacked as a volume (where the
    // imaging library leaves the frame's own rescale to the caller).
    struct CFrameRescale {
        bool bRescale = false;
        double dSlope = 1.0, dIntercept = 0.0;
    };

private:
    struct CSlot {
        std::string strMediaDir;
        std::vector<std::string> fileIDComponents;
    };
    std::vector<CSlot> m_slots; // layout order
    // An enhanced multi-frame image: one slot, its frames the slices, each frame's rescale.
    std::vector<CFrameRescale> m_frames;
    CVolumeLayout m_layout;
    std::unique_ptr<CVolume> m_pVolume;
    CVoxelBuffer m_acquired; // the slices as acquired, layout order
    int m_nDone = 0;
    std::string m_strReason;
    std::function<void()> m_notify;
    // Copies a decoded image into its slice, on the worker that decoded it; false when it does not fit.
    bool CopyResult(const CDecodeResult& result);

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    size_t m_nArrived = 0;                          // results copied into their slices, by the workers
    bool m_bCopyFailed = false;                     // one of them could not be
    std::atomic<CDecoderPool*> m_pWorkers{nullptr}; // the pool, as its workers reach it
    std::unique_ptr<CDecoderPool> m_pPool;          // last: its workers stop first
};
