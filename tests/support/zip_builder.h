// Writes zip archives byte by byte for tests (placeholder; filled in next).
#ifndef VLXFILE_TEST_ZIP_BUILDER_H
#define VLXFILE_TEST_ZIP_BUILDER_H
#endif
