// The sample picture: a colourful, detailed 24-bit picture of smooth colour fields,
// rings, discs and fine stripes, so that the edge filter has both soft and hard edges
// to dissolve. tools/make_sample writes it as Sample.bmp; the saver draws it itself
// when the default "FilePath" names no file it can open.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace mirvak {

// The sample's size as shipped.
inline constexpr int32_t kSamplePictureWidth = 640;
inline constexpr int32_t kSamplePictureHeight = 480;

// Draws the 640 x 480 sample into image as a colour picture. Returns the block size, or
// 0 when the block cannot be made (the image is then unchanged), as Create does.
int32_t DrawSamplePicture(DibImage* image);
// The same drawing at another size (the shapes scale with it).
int32_t DrawSamplePictureSized(DibImage* image, int32_t width, int32_t height);

// Opens the picture at path into image, as OpenPicture does; but when path is the
// default "FilePath" ("Sample.bmp", which a fresh install does not ship) and no file of
// that name can be opened, draws the built-in sample instead. Any other path, or a
// "Sample.bmp" that opens but is not a picture we read, fails as OpenPicture fails.
// Returns the block size, or 0 with the image unchanged.
int32_t LoadPictureOrSample(DibImage* image, const char* path);

}  // namespace mirvak
