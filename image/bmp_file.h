// Writing packed bitmaps as BMP files; reading is DibImage::LoadFromFile.
#pragma once

#include <cstdint>
#include <cstdio>

namespace mirvak {

// Writes a 14-byte file header and then block_size bytes of the packed bitmap at
// block (which starts with its BITMAPINFOHEADER). Returns 1 when the file was opened
// and written, 0 when it could not be opened or the block is not a packed bitmap.
// Write errors after opening are not reported.
int32_t SaveBmp(const uint8_t* block, int32_t block_size, const char* path);

// The same bytes as SaveBmp, written to an open stream and flushed. True only when
// every byte reached the stream's file (the caller still closes it and checks that);
// false when the block is not a packed bitmap or any write or the flush failed.
bool WriteBmp(const uint8_t* block, int32_t block_size, std::FILE* file);

#ifdef MIRVAK_TEST_HOOKS
// Test builds only: called by LoadFromFile with the path once the file is open and its
// headers read, right before the bytes they call for are read, so that a test can
// change the file under the reader. nullptr (the default) calls nothing.
void SetBeforeBufferReadHook(void (*hook)(const char* path));
// Test builds only: called by LoadFromFile with the path right after the file was opened
// and found to be a regular file, before any byte of it is read, so that a test can put
// something else at the path. nullptr (the default) calls nothing.
void SetAfterOpenHook(void (*hook)(const char* path));
#endif

}  // namespace mirvak
