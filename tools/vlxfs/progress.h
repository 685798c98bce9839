// A progress bar on standard error, drawn only when standard error is a terminal
// and the work is large enough to be worth watching.
#ifndef VLXFS_PROGRESS_H
#define VLXFS_PROGRESS_H

#include <cstdint>
#include <string>

namespace vlxfs {

// Whether standard error is a terminal (the one query vlxfs asks of the system).
bool StandardErrorIsTerminal();

class CProgress {
public:
    // uItems steps in all, uBytes bytes of work behind them.
    CProgress(const std::string& sLabel, std::uint64_t uItems, std::uint64_t uBytes);
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;
    ~CProgress();

    void Step();

private:
    void Draw();

    std::string m_sLabel;
    std::uint64_t m_uItems;
    std::uint64_t m_uDone{0};
    int m_iLastWidth{-1};
    bool m_bShown;
};

} // namespace vlxfs

#endif
