#include "source/loose_file.h"

#include <limits>
#include <utility>

#include "platform/chunked_io.h"

namespace vlxfile::source {

LooseFile::LooseFile(LooseFile&& o) noexcept
    : m_hFile(std::exchange(o.m_hFile, nullptr)), m_uSize(o.m_uSize)
{
}

LooseFile& LooseFile::operator=(LooseFile&& o) noexcept
{
    if (this != &o) {
        Close();
        m_hFile = std::exchange(o.m_hFile, nullptr);
        m_uSize = o.m_uSize;
    }
    return *this;
}

LooseFile::~LooseFile() { Close(); }

void LooseFile::Close()
{
    if (m_hFile)
        platform::CloseFile(std::exchange(m_hFile, nullptr));
}

LooseFile LooseFile::OpenFound(platform::ConfinedWalk& walk)
{
    const platform::EntryFacts& found = walk.Facts();
    if (const platform::Handle hFile = walk.TakeFile())
        return LooseFile(hFile, found.uSize);
    platform::EntryFacts opened;
    const platform::Handle hFile =
        platform::OpenAt(walk.Parent(), walk.LastName(), platform::OpenKind::Read, opened);
    LooseFile file(hFile, opened.uSize);
    if (file && !opened.SameEntryAs(found))
        file.Close(); // replaced between the walk and the open
    return file;
}

bool LooseFile::SizeStillAsOpened() const
{
    std::uint64_t uNow = 0;
    return platform::FileSize64(m_hFile, uNow) && uNow >= m_uSize;
}

LooseRead LooseFile::ReadAt(std::uint64_t uOffset, void* pData, std::uint64_t uSize,
                            std::uint64_t& uDone) const
{
    if (!platform::ReadSpanAt(m_hFile, uOffset, pData, uSize, uDone))
        return LooseRead::kFailed;
    if (uDone < uSize && !SizeStillAsOpened())
        return LooseRead::kChanged;
    return LooseRead::kRead;
}

LooseRead LooseFile::ReadAll(std::vector<unsigned char>& out) const
{
    out.clear();
    if (m_uSize > out.max_size() || m_uSize > std::numeric_limits<std::size_t>::max())
        return LooseRead::kTooLarge;
    out.resize(static_cast<std::size_t>(m_uSize));
    std::uint64_t uDone = 0;
    const LooseRead eRead = ReadAt(0, out.data(), m_uSize, uDone);
    out.resize(eRead == LooseRead::kRead ? static_cast<std::size_t>(uDone) : 0);
    return eRead;
}

bool ReadExactlyHere(platform::Handle hFile, void* pData, std::uint64_t uSize)
{
    std::uint64_t uDone = 0;
    return platform::ReadSpanHere(hFile, pData, uSize, uDone) && uDone == uSize;
}

} // namespace vlxfile::source
