// The export macro of the library's public headers (vlxfile.h, vlxfile/vfs.h): the
// DLL's exports and imports on Windows, default visibility elsewhere. A host may
// define VLXFILE_API itself before including them.
#ifndef VLXFILE_EXPORT_H
#define VLXFILE_EXPORT_H

#ifndef VLXFILE_API
#if defined(_WIN32)
#if defined(VLXFILE_BUILDING)
#define VLXFILE_API __declspec(dllexport)
#else
#define VLXFILE_API __declspec(dllimport)
#endif
#else
#define VLXFILE_API __attribute__((visibility("default")))
#endif
#endif

#endif
