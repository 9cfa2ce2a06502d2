// libpng used only for the container: the rows are compressed elsewhere, in parallel.
#include "tools/maptool/render/PngStream.h"

#include <png.h>

namespace {

png_structp pngOf(PngStream& stream) { return static_cast<png_structp>(stream.png); }
png_infop infoOf(PngStream& stream) { return static_cast<png_infop>(stream.info); }

// libpng reports errors by longjmp; nothing with a destructor lives in these frames. The message is kept for the
// caller's reason instead of going to stderr.
void keepError(png_structp png, png_const_charp message)
{
    PngStream* stream = static_cast<PngStream*>(png_get_error_ptr(png));
    if (stream->error.empty()) stream->error = message ? message : "unknown error";
    png_longjmp(png, 1);
}

void silentWarning(png_structp, png_const_charp) {}

} // namespace

bool pngBegin(PngStream& stream, std::FILE* file, int width, int height, int channels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &stream, keepError, silentWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    stream.png = png;
    stream.info = info;
    if (!info) return false;
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // PNG's own limit; libpng reads and writes at most a million pixels a side unless told otherwise
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    int colourType = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

bool pngWriteData(PngStream& stream, const unsigned char* bytes, std::size_t size)
{
    png_structp png = pngOf(stream);
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), bytes, size);
    return true;
}

namespace {

// The closing chunk and a flush of what libpng still buffers.
bool writeEnd(png_structp png)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_write_flush(png);
    return true;
}

} // namespace

bool pngFinish(PngStream& stream, bool ok)
{
    png_structp png = pngOf(stream);
    png_infop info = infoOf(stream);
    bool finished = ok && png && writeEnd(png);
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    stream.png = nullptr;
    stream.info = nullptr;
    return finished;
}
