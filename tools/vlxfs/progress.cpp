/*
 * Keeps one line on standard error current by returning to its start and overwriting it, then
 * blanks it on destruction.
 */
#include "progress.h"

#include <cstdio>

namespace vlxfs {

namespace {

// Below these, a run is over before a bar could tell anything.
constexpr std::uint64_t kLargeItemCount = 500;
constexpr std::uint64_t kLargeByteCount = 32u << 20;
constexpr int kBarWidth = 40;

} // namespace

CProgress::CProgress(const std::string& sLabel, std::uint64_t uItems, std::uint64_t uBytes)
    : m_sLabel(sLabel), m_uItems(uItems),
      m_bShown(uItems > 0 && (uItems >= kLargeItemCount || uBytes >= kLargeByteCount) &&
               StandardErrorIsTerminal())
{
    if (m_bShown)
        Draw();
}

CProgress::~CProgress()
{
    if (m_bShown)
        std::fprintf(stderr, "\r%*s\r", kBarWidth + 40, "");
}

void CProgress::Step()
{
    ++m_uDone;
    if (m_bShown)
        Draw();
}

void CProgress::Draw()
{
    // No division by zero: a shown bar has at least one item. 250 of 1000 steps give 10 cells.
    const int iWidth = static_cast<int>(m_uDone * kBarWidth / m_uItems);
    // With 1000 items the width changes every 25 steps, so the steps between print nothing; the
    // initial -1 lets the empty bar through.
    if (iWidth == m_iLastWidth && m_uDone != m_uItems)
        return;
    m_iLastWidth = iWidth;
    std::fprintf(stderr, "\r%s [%-*s] %llu/%llu", m_sLabel.c_str(), kBarWidth,
                 std::string(static_cast<std::size_t>(iWidth), '#').c_str(),
                 static_cast<unsigned long long>(m_uDone),
                 static_cast<unsigned long long>(m_uItems));
    std::fflush(stderr);
}

} // namespace vlxfs
