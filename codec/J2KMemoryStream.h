// An OpenJPEG stream over memory: either reading a code stream held by the caller, or writing one into a
// growing byte vector. Owns the opj_stream_t; the bytes themselves belong to the caller.
#pragma once

#include <dcmtk/dcmdata/dctypes.h>

#include <openjpeg.h>

#include <cstddef>
#include <vector>

class DcmJ2KMemoryStream {
public:
    // Reads nLength bytes at pData.
    DcmJ2KMemoryStream(const Uint8* pData, size_t nLength);
    // Writes into *pSink (cleared first).
    explicit DcmJ2KMemoryStream(std::vector<Uint8>* pSink);
    ~DcmJ2KMemoryStream();
    DcmJ2KMemoryStream(const DcmJ2KMemoryStream&) = delete;
    DcmJ2KMemoryStream& operator=(const DcmJ2KMemoryStream&) = delete;

    // Null when OpenJPEG could not allocate the stream.
    opj_stream_t* stream() const { return m_pStream; }

    // OpenJPEG's errors go to the developer log at debug level; warnings and information only when
    // bVerbose is set. Nothing reaches the user.
    static void SetMessageHandlers(opj_codec_t* pCodec, bool bVerbose);

private:
    static OPJ_SIZE_T Read(void* pBuffer, OPJ_SIZE_T nBytes, void* pUser);
    static OPJ_SIZE_T Write(void* pBuffer, OPJ_SIZE_T nBytes, void* pUser);
    static OPJ_OFF_T Skip(OPJ_OFF_T nBytes, void* pUser);
    static OPJ_BOOL Seek(OPJ_OFF_T nPosition, void* pUser);

    opj_stream_t* m_pStream = nullptr;
    const Uint8* m_pData = nullptr;
    size_t m_nLength = 0;
    std::vector<Uint8>* m_pSink = nullptr;
    size_t m_nPosition = 0;
};
