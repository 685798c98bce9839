// ReadMany: the names of a batch read by ReadAll on the pool's threads, each
// file's Status kept, one Status for the batch.
#include <functional>
#include <string>

#include "vfs/state.h"

namespace vlxfile {

Status Vfs::ReadMany(const std::vector<std::string>& names,
                     std::vector<std::vector<unsigned char>>* out, unsigned threads)
{
    return ReadMany(names, out, threads, nullptr);
}

Status Vfs::ReadMany(const std::vector<std::string>& names,
                     std::vector<std::vector<unsigned char>>* out, unsigned threads,
                     std::vector<Status>* statuses)
{
    if (!out)
        return Status(StatusCode::kInvalidArgument, "ReadMany: null result pointer");
    out->assign(names.size(), {});
    std::vector<Status> vecOwn;
    std::vector<Status>& vecStatuses = statuses ? *statuses : vecOwn;
    vecStatuses.assign(names.size(), Status());
    const std::function<void(std::size_t)> read = [&](std::size_t i) {
        try {
            vecStatuses[i] = ReadAll(names[i], &(*out)[i]);
        } catch (...) {
            (*out)[i].clear();
            vecStatuses[i] = Status(StatusCode::kIoError, "out of memory reading " + names[i]);
        }
    };
    m_pState->pool.Run(names.size(), threads, read);

    std::size_t uFailed = 0;
    const Status* pFirst = nullptr;
    for (const Status& status : vecStatuses)
        if (!status.ok() && uFailed++ == 0)
            pFirst = &status;
    if (!pFirst)
        return {};
    return Status(pFirst->code(), std::to_string(uFailed) + " of " + std::to_string(names.size()) +
                                      " files failed; the first: " + pFirst->message());
}

} // namespace vlxfile
