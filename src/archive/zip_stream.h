// The entry stream: the uncompressed bytes of one entry read in order, with
// seeks. The whole read also reads through it where it cannot take the entry in
// one call (room grown as the data come, packed bytes beyond one buffer).
#ifndef VLXFILE_ARCHIVE_ZIP_STREAM_H
#define VLXFILE_ARCHIVE_ZIP_STREAM_H

#include "archive/reader_state.h"
#include "archive/stream_decoder.h"
#include "archive/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vlxfile {
namespace archive {

// The checksum covers the bytes [0, m_uChecked) of the entry: a compressed entry's
// always every byte before the position (its seeks decode through what they
// skip), a stored entry's the bytes delivered in order from the start, the rest
// read once more when the last byte is delivered, so that a seek over a part
// never read costs nothing unless the reader goes on to the end.
class ZipEntryStream final : public EntryStream {
public:
    // The entry's data at uData of the source (from its local header).
    ZipEntryStream(const ByteSource& source, const ZipEntry& entry, std::uint64_t uData);

    // Ready to read; false when the decoder cannot be had, or for an empty entry
    // found damaged (it has no last byte to be judged by, so it is judged here).
    bool Prepare();

    std::size_t Read(void* pData, std::size_t uSize, bool& bOk) override;
    bool Seek(std::uint64_t uOffset) override;
    std::uint64_t Tell() const override { return m_uPos; }
    std::uint64_t Size() const override { return m_uSize; }
    StreamFault Fault() const override { return m_eFault; }

private:
    bool Fail(StreamFault eFault);
    // The delivered bytes pData[0, uDone) at the position, as far as they carry the
    // checksum on from where it stands.
    void TakeIntoChecksum(const unsigned char* pData, std::size_t uDone);
    // The last byte has been delivered: the checksum over every byte (a stored
    // entry's skipped part read now), and a compressed stream that ends here.
    bool JudgeWhole();
    // Reads a stored entry's bytes from m_uChecked to its end into the checksum.
    bool ChecksumRest();
    // The next bytes: 0, with the fault set, when none can be had.
    std::size_t ReadStored(unsigned char* pData, std::size_t uSize);
    std::size_t Decode(unsigned char* pData, std::size_t uSize);
    bool Restart();

    const ByteSource& m_source;
    std::uint64_t m_uData;
    ZipEntry m_entry; // its facts, for the decoder (its views unused)
    std::uint64_t m_uSize;
    std::uint32_t m_uExpected;
    bool m_bStored;
    std::optional<StreamDecoder> m_decoder; // a compressed entry's, made by Prepare
    Buffer m_rest;                          // a stored entry's skipped part, read at the end
    std::uint64_t m_uPos{0};                // uncompressed bytes delivered
    std::uint64_t m_uChecked{0};            // the checksum covers [0, m_uChecked)
    std::uint32_t m_uCrc{0};
    StreamFault m_eFault{StreamFault::kNone};
};

} // namespace archive
} // namespace vlxfile

#endif
