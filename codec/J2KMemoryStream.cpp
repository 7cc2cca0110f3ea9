/*
 * Each object is either a reader over caller-owned bytes or a writer into a caller's vector,
 * depending on which constructor ran. OpenJPEG calls the static callbacks with this object as user
 * data, and all of them move the shared m_nPosition cursor. The object must stay at its address
 * and outlive its opj_stream_t, which is why copying is deleted. Codec messages go to the debug
 * logger.
 */
#include "codec/J2KMemoryStream.h"

#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cstring>

namespace {

OFLogger& J2KLogger()
{
    // The function-local static creates the logger on first use.
    static OFLogger logger = OFLog::getLogger("tavolin.codec.j2k");
    return logger;
}

void LogMessage(const char* pMessage, void*)
{
    // A null message is logged as empty text.
    OFLOG_DEBUG(J2KLogger(), "OpenJPEG: " << (pMessage ? pMessage : ""));
}

} // namespace

DcmJ2KMemoryStream::DcmJ2KMemoryStream(const Uint8* pData, size_t nLength)
    : m_pData(pData), m_nLength(nLength)
{
    m_pStream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!m_pStream)
        return;
    // There is no free function, because the bytes belong to the caller. The data length tells
    // OpenJPEG where the input ends.
    opj_stream_set_user_data(m_pStream, this, nullptr);
    opj_stream_set_user_data_length(m_pStream, nLength);
    opj_stream_set_read_function(m_pStream, &Read);
    opj_stream_set_skip_function(m_pStream, &Skip);
    opj_stream_set_seek_function(m_pStream, &Seek);
}

DcmJ2KMemoryStream::DcmJ2KMemoryStream(std::vector<Uint8>* pSink) : m_pSink(pSink)
{
    m_pSink->clear();
    // OPJ_FALSE makes this an output stream; no length is set because the sink grows as needed.
    m_pStream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    if (!m_pStream)
        return;
    opj_stream_set_user_data(m_pStream, this, nullptr);
    opj_stream_set_write_function(m_pStream, &Write);
    opj_stream_set_skip_function(m_pStream, &Skip);
    opj_stream_set_seek_function(m_pStream, &Seek);
}

DcmJ2KMemoryStream::~DcmJ2KMemoryStream()
{
    if (m_pStream)
        opj_stream_destroy(m_pStream);
}

void DcmJ2KMemoryStream::SetMessageHandlers(opj_codec_t* pCodec, bool bVerbose)
{
    // Errors are always logged, whatever bVerbose says.
    opj_set_error_handler(pCodec, &LogMessage, nullptr);
    if (bVerbose) {
        opj_set_warning_handler(pCodec, &LogMessage, nullptr);
        opj_set_info_handler(pCodec, &LogMessage, nullptr);
    } else {
        // OpenJPEG prints to stderr unless a handler is installed, so quiet ones are installed too.
        opj_set_warning_handler(
            pCodec, [](const char*, void*) {}, nullptr);
        opj_set_info_handler(
            pCodec, [](const char*, void*) {}, nullptr);
    }
}

OPJ_SIZE_T DcmJ2KMemoryStream::Read(void* pBuffer, OPJ_SIZE_T nBytes, void* pUser)
{
    auto* self = static_cast<DcmJ2KMemoryStream*>(pUser);
    // (OPJ_SIZE_T)-1 is OpenJPEG's end-of-stream signal. A read near the end returns fewer bytes
    // instead.
    if (self->m_nPosition >= self->m_nLength)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(nBytes, self->m_nLength - self->m_nPosition);
    std::memcpy(pBuffer, self->m_pData + self->m_nPosition, n);
    self->m_nPosition += n;
    return n;
}

OPJ_SIZE_T DcmJ2KMemoryStream::Write(void* pBuffer, OPJ_SIZE_T nBytes, void* pUser)
{
    auto* self = static_cast<DcmJ2KMemoryStream*>(pUser);
    std::vector<Uint8>& sink = *self->m_pSink;
    // The vector grows to cover writes after a seek. For example, skipping from 12 to 20 and
    // writing 4 bytes resizes to 24, with bytes 12 to 19 zero; overwriting earlier bytes keeps the
    // size.
    if (sink.size() < self->m_nPosition + nBytes)
        sink.resize(self->m_nPosition + nBytes);
    std::memcpy(sink.data() + self->m_nPosition, pBuffer, nBytes);
    self->m_nPosition += nBytes;
    return nBytes;
}

OPJ_OFF_T DcmJ2KMemoryStream::Skip(OPJ_OFF_T nBytes, void* pUser)
{
    auto* self = static_cast<DcmJ2KMemoryStream*>(pUser);
    // A writer has no end; a reader stops at its length.
    const size_t nEnd = self->m_pSink ? SIZE_MAX : self->m_nLength;
    if (nBytes < 0) {
        // A backward skip stops at 0 and returns the negated distance actually moved.
        const size_t nBack = std::min<size_t>(static_cast<size_t>(-nBytes), self->m_nPosition);
        self->m_nPosition -= nBack;
        return -static_cast<OPJ_OFF_T>(nBack);
    }
    // For example, with a length of 100 and position 90, skipping 30 moves 10 and returns 10. At
    // the end, a forward skip returns −1.
    const size_t nForward = std::min<size_t>(static_cast<size_t>(nBytes), nEnd - self->m_nPosition);
    if (nForward == 0 && nBytes > 0)
        return -1;
    self->m_nPosition += nForward;
    return static_cast<OPJ_OFF_T>(nForward);
}

OPJ_BOOL DcmJ2KMemoryStream::Seek(OPJ_OFF_T nPosition, void* pUser)
{
    auto* self = static_cast<DcmJ2KMemoryStream*>(pUser);
    // A reader may seek to exactly its end but not past it; a writer may seek to any non-negative
    // position.
    if (nPosition < 0 || (!self->m_pSink && static_cast<size_t>(nPosition) > self->m_nLength))
        return OPJ_FALSE;
    self->m_nPosition = static_cast<size_t>(nPosition);
    return OPJ_TRUE;
}
