// Rendering to files: a pool of workers draws and deflates bands, the calling thread writes them in order.
#include "tools/maptool/render/RenderOutput.h"

#include <allegro.h>
#include <isa-l/igzip_lib.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "io/WholeFile.h"
#include "tools/maptool/render/PngStream.h"

namespace {

// One band's share of the zlib stream: raw deflate ending on a byte boundary (the last band ends the stream),
// the Adler-32 of its rows and their length, to be combined in order.
struct CompressedBand {
    std::vector<unsigned char> bytes;
    uLong adler = 0;
    std::size_t rowBytes = 0;
    bool ready = false;
    bool failed = false;
};

// What the workers and the writer share. Invariant: a band is drawn only while it is fewer than window bands
// ahead of written, so at most window compressed bands wait in memory.
struct BandPipeline {
    BandPipeline(const MapRender& render, int channels, int window)
        : render(render), channels(channels), window(window), bands(render.bandCount)
    {
    }
    const MapRender& render;
    int channels;
    int window;
    std::vector<CompressedBand> bands;
    std::atomic<int> nextBand{0};
    int written = 0;
    bool stopped = false;
    std::mutex lock;
    std::condition_variable changed;
};

// One row of band pixels as channels bytes each (RGBA or RGB); EmptyPixel becomes the background.
void rowToBytes(const RenderOptions& options, const std::uint32_t* pixels, int width, int channels, unsigned char* out)
{
    unsigned char background[4];
    pixelToRgba(options, EmptyPixel, background);
    const int red = _rgb_r_shift_32, green = _rgb_g_shift_32, blue = _rgb_b_shift_32;
    for (int x = 0; x < width; ++x, out += channels) {
        std::uint32_t pixel = pixels[x];
        if (pixel == EmptyPixel) {
            out[0] = background[0], out[1] = background[1], out[2] = background[2];
            if (channels == 4) out[3] = background[3];
            continue;
        }
        out[0] = static_cast<unsigned char>(pixel >> red);
        out[1] = static_cast<unsigned char>(pixel >> green);
        out[2] = static_cast<unsigned char>(pixel >> blue);
        if (channels == 4) out[3] = 255;
    }
}

// PNG's filters on one scanline of length bytes after its filter byte. Up subtracts the row above; Sub, for the
// band's first row (whose row above another worker holds), subtracts the pixel to the left.
void filterUp(unsigned char* row, const unsigned char* above, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] - above[i]);
}

void filterSub(unsigned char* row, std::size_t length, int channels)
{
    for (std::size_t i = length; i-- > static_cast<std::size_t>(channels);)
        row[i] = static_cast<unsigned char>(row[i] - row[i - channels]);
}

// The band's rows as filtered PNG scanlines. Tiles repeat down their TileSize rows far more than across, and the row
// above lies beyond deflate's 32 KiB window on wide maps: Up filtering makes that likeness visible to it, and
// halves the deflate time as well as the file.
void bandScanlines(const MapRender& render, BITMAP* bitmap, int rows, int channels, std::vector<unsigned char>& out)
{
    std::size_t length = static_cast<std::size_t>(render.imageWidth) * channels;
    std::size_t stride = 1 + length;
    out.resize(stride * rows);
    for (int y = 0; y < rows; ++y) {
        const std::uint32_t* pixels = reinterpret_cast<const std::uint32_t*>(bitmap->line[y]);
        rowToBytes(render.options, pixels, render.imageWidth, channels, out.data() + stride * y + 1);
    }
    // bottom row first, so that each row is filtered against the row above as it was drawn
    for (int y = rows - 1; y >= 1; --y) {
        out[stride * y] = 2; // Up
        filterUp(out.data() + stride * y + 1, out.data() + stride * (y - 1) + 1, length);
    }
    out[0] = 1; // Sub
    filterSub(out.data() + 1, length, channels);
}

// One worker's deflate: ISA-L's igzip at its level 1, which deflates a band in a sixth of zlib's level 1 CPU time
// for a file a few per cent smaller, with the buffer that level needs.
struct BandDeflater {
    isal_zstream stream;
    std::vector<unsigned char> levelBuffer;
};

void startDeflater(BandDeflater& deflater)
{
    deflater.levelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
    isal_deflate_init(&deflater.stream);
}

// rows as raw deflate with no history before them, ending on a byte boundary (an empty stored block) or, when
// last, ending the stream; with the Adler-32 of rows for the zlib trailer.
bool deflateBand(BandDeflater& deflater, std::vector<unsigned char>& rows, bool last, CompressedBand& band)
{
    isal_zstream& stream = deflater.stream;
    isal_deflate_reset(&stream);
    stream.level = 1;
    stream.level_buf = deflater.levelBuffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(deflater.levelBuffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.flush = SYNC_FLUSH;
    stream.end_of_stream = last ? 1 : 0;
    stream.next_in = rows.data();
    stream.avail_in = static_cast<std::uint32_t>(rows.size());
    // stored blocks, deflate's worst case, add 5 bytes to each 65535
    band.bytes.resize(rows.size() + rows.size() / 8192 + 1024);
    std::size_t made = 0;
    const int finished = last ? ZSTATE_END : ZSTATE_NEW_HDR;
    for (;;) {
        stream.next_out = band.bytes.data() + made;
        stream.avail_out = static_cast<std::uint32_t>(band.bytes.size() - made);
        if (isal_deflate(&stream) != COMP_OK) return false;
        made = band.bytes.size() - stream.avail_out;
        if (stream.avail_in == 0 && stream.internal_state.state == finished) break;
        if (stream.avail_out != 0) return false;
        band.bytes.resize(band.bytes.size() * 2);
    }
    band.bytes.resize(made);
    band.adler = isal_adler32(1, rows.data(), rows.size());
    band.rowBytes = rows.size();
    return true;
}

// Waits until band may be drawn; false when the writer stopped.
bool waitForRoom(BandPipeline& pipeline, int band)
{
    std::unique_lock<std::mutex> held(pipeline.lock);
    pipeline.changed.wait(held, [&] { return pipeline.stopped || band < pipeline.written + pipeline.window; });
    return !pipeline.stopped;
}

void publishBand(BandPipeline& pipeline, int band, CompressedBand&& result)
{
    std::lock_guard<std::mutex> held(pipeline.lock);
    result.ready = true;
    pipeline.bands[band] = std::move(result);
    pipeline.changed.notify_all();
}

void runWorker(BandPipeline& pipeline, BITMAP* bitmap)
{
    // level 1: once filtered, map images are so regular that slower levels gain little
    BandDeflater deflater;
    startDeflater(deflater);
    std::vector<unsigned char> rows;
    const MapRender& render = pipeline.render;
    for (int band = pipeline.nextBand++; band < render.bandCount; band = pipeline.nextBand++) {
        if (!waitForRoom(pipeline, band)) break;
        CompressedBand result;
        drawMapBand(render, band, bitmap);
        bandScanlines(render, bitmap, bandHeight(render, band), pipeline.channels, rows);
        result.failed = !deflateBand(deflater, rows, band == render.bandCount - 1, result);
        publishBand(pipeline, band, std::move(result));
    }
}

// Takes band out of the pipeline once a worker finished it, and lets the next band be drawn.
CompressedBand takeBand(BandPipeline& pipeline, int band)
{
    std::unique_lock<std::mutex> held(pipeline.lock);
    pipeline.changed.wait(held, [&] { return pipeline.bands[band].ready; });
    CompressedBand taken = std::move(pipeline.bands[band]);
    pipeline.bands[band] = CompressedBand{};
    pipeline.written = band + 1;
    pipeline.changed.notify_all();
    return taken;
}

void stopPipeline(BandPipeline& pipeline)
{
    std::lock_guard<std::mutex> held(pipeline.lock);
    pipeline.stopped = true;
    pipeline.changed.notify_all();
}

// Writes the zlib stream: its 2-byte header, every band in order, then the Adler-32 of all rows.
bool writeBands(BandPipeline& pipeline, PngStream& png)
{
    // deflate with a 32 KiB window at the fastest level; 0x7801 is a multiple of 31 as the format wants
    const unsigned char zlibHeader[2] = {0x78, 0x01};
    if (!pngWriteData(png, zlibHeader, 2)) return false;
    uLong adler = adler32(0L, Z_NULL, 0);
    for (int band = 0; band < pipeline.render.bandCount; ++band) {
        CompressedBand done = takeBand(pipeline, band);
        if (done.failed || !pngWriteData(png, done.bytes.data(), done.bytes.size())) return false;
        adler = adler32_combine(adler, done.adler, static_cast<z_off_t>(done.rowBytes));
    }
    const unsigned char trailer[4] = {static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
                                      static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
    return pngWriteData(png, trailer, 4);
}

// Draws and writes every band into file; false when drawing memory or any write failed, with why when the cause
// was not the file's.
bool streamPng(const MapRender& render, std::FILE* file, int threads, std::string& why)
{
    int channels = render.options.transparentBackground ? 4 : 3;
    BandPipeline pipeline(render, channels, 2 * threads);
    std::vector<BITMAP*> bitmaps;
    for (int i = 0; i < threads; ++i) {
        BITMAP* bitmap = create_bitmap_ex(32, render.imageWidth, render.bandRows);
        if (bitmap) bitmaps.push_back(bitmap);
    }
    PngStream png;
    bool ok = !bitmaps.empty() && pngBegin(png, file, render.imageWidth, render.imageHeight, channels);
    std::vector<std::thread> workers;
    if (ok) {
        for (BITMAP* bitmap : bitmaps) workers.emplace_back(runWorker, std::ref(pipeline), bitmap);
        ok = writeBands(pipeline, png);
    }
    stopPipeline(pipeline);
    for (std::thread& worker : workers) worker.join();
    for (BITMAP* bitmap : bitmaps) destroy_bitmap(bitmap);
    if (bitmaps.empty())
        why = "no memory for a band of " + std::to_string(render.imageWidth) + " x " + std::to_string(render.bandRows) +
              " pixels";
    bool finished = pngFinish(png, ok);
    if (!png.error.empty()) why = "libpng: " + png.error;
    return finished;
}

// A BMP row: 3 bytes a pixel, padded to a multiple of 4.
std::uint64_t bmpRowBytes(const MapRender& render)
{
    return (static_cast<std::uint64_t>(render.imageWidth) * 3 + 3) / 4 * 4;
}

void putLittle(std::vector<unsigned char>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The file header and the 40-byte info header of a 24-bit bottom-up BMP, field for field as the library's
// save_bmp writes them, so that a render's file keeps its bytes.
std::vector<unsigned char> bmpHeader(const MapRender& render)
{
    const std::uint64_t pixelsPerMetre = 2834; // 72 dots per inch
    std::uint64_t pixelBytes = bmpRowBytes(render) * static_cast<std::uint64_t>(render.imageHeight);
    std::vector<unsigned char> header = {'B', 'M'};
    putLittle(header, BmpHeaderBytes + pixelBytes, 4);
    putLittle(header, 0, 4);               // reserved
    putLittle(header, BmpHeaderBytes, 4);  // where the pixels start
    putLittle(header, 40, 4);
    putLittle(header, static_cast<std::uint64_t>(render.imageWidth), 4);
    putLittle(header, static_cast<std::uint64_t>(render.imageHeight), 4);
    putLittle(header, 1, 2);   // planes
    putLittle(header, 24, 2);  // bits per pixel
    putLittle(header, 0, 4);   // not compressed
    putLittle(header, pixelBytes, 4);
    putLittle(header, pixelsPerMetre, 4);
    putLittle(header, pixelsPerMetre, 4);
    putLittle(header, 0, 4);   // colours used
    putLittle(header, 0, 4);   // important colours
    return header;
}

// Closes the stream into the writer and puts the file in place when everything went well; otherwise removes it.
bool finishFile(std::FILE* file, FileWriter& writer, bool ok)
{
    if (!ok) failFileWriter(writer, std::ferror(file) && errno ? errno : EIO);
    if (std::fclose(file) != 0) failFileWriter(writer, errno);
    return closeFileWriter(writer);
}

// path's reason, with the system's reason for the first failed step or why the writer refused the file.
std::string failedWrite(const std::string& path, const char* what, const FileWriter& writer)
{
    return writeFailureText(path, what, writer.outcome);
}

} // namespace

int usableCores()
{
    // the cores of the process's affinity mask (taskset, cgroup cpusets), not every core of the machine
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The workers a render runs by default at most. Drawing and deflating a band streams megabytes through memory
// that all cores share: past four workers each one more costs more CPU time than it saves wall time (on a
// 16384 x 16384 image, 15 workers took a fifth more CPU time than 4 for less than half the wall time).
constexpr int MaxRenderWorkers = 4;

int renderThreads(int imageWidth)
{
    int cores = usableCores();
    long long bandBytes = static_cast<long long>(imageWidth) * renderBandRows(imageWidth) * 4;
    // each worker holds its band, its scanlines and two compressed bands in the window
    long long byMemory = std::max(1LL, (1LL << 30) / std::max(1LL, 4 * bandBytes));
    return static_cast<int>(std::min<long long>({MaxRenderWorkers, cores, byMemory}));
}

bool writeRenderPng(const MapRender& render, const std::string& path, int threads, std::string& reason)
{
    FileWriter writer;
    std::FILE* file = openFileWriterStream(writer, path);
    if (!file) {
        reason = failedWrite(path, "cannot be created", writer);
        return false;
    }
    std::string why;
    bool ok = streamPng(render, file, std::max(1, threads), why);
    // a write error is the disk's; without one, the bands could not be drawn or deflated for want of memory,
    // or libpng refused the image and said why
    bool diskFailed = writer.outcome.error != 0 || std::ferror(file);
    if (!ok && !diskFailed) failFileWriter(writer, ENOMEM);
    if (!finishFile(file, writer, ok)) {
        reason = !ok && !diskFailed && !why.empty() ? path + ": not written: " + why
                                                     : failedWrite(path, "could not be written whole", writer);
        return false;
    }
    return true;
}

std::uint64_t renderBmpBytes(const MapRender& render)
{
    return BmpHeaderBytes + bmpRowBytes(render) * static_cast<std::uint64_t>(render.imageHeight);
}

bool streamRenderBmp(const MapRender& render, std::FILE* file)
{
    if (renderBmpBytes(render) > MaxBmpFileBytes) return false;
    BITMAP* band = create_bitmap_ex(32, render.imageWidth, render.bandRows);
    if (!band) return false;
    std::vector<unsigned char> header = bmpHeader(render);
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    std::vector<unsigned char> row(bmpRowBytes(render), 0);
    // a BMP stores its rows bottom-up: the last band is drawn first, and each band's rows go out last first
    for (int index = render.bandCount - 1; ok && index >= 0; --index) {
        drawMapBand(render, index, band);
        for (int y = bandHeight(render, index) - 1; ok && y >= 0; --y) {
            rowToBytes(render.options, reinterpret_cast<const std::uint32_t*>(band->line[y]), render.imageWidth, 3,
                       row.data());
            for (int x = 0; x < render.imageWidth; ++x) std::swap(row[3 * x], row[3 * x + 2]); // stored as BGR
            ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
        }
    }
    destroy_bitmap(band);
    return ok;
}

bool writeRenderBmp(const MapRender& render, const std::string& path, std::string& reason)
{
    std::uint64_t bytes = renderBmpBytes(render);
    if (bytes > MaxBmpFileBytes) {
        reason = path + ": a " + std::to_string(render.imageWidth) + " x " + std::to_string(render.imageHeight) +
                 " BMP would be " + std::to_string(bytes) + " bytes, more than the format's 4 GiB; write a PNG instead";
        return false;
    }
    FileWriter writer;
    std::FILE* file = openFileWriterStream(writer, path);
    if (!file) {
        reason = failedWrite(path, "cannot be created", writer);
        return false;
    }
    bool ok = streamRenderBmp(render, file);
    // a write error is the disk's; without one, the band could not be made for want of memory
    if (!ok && writer.outcome.error == 0) failFileWriter(writer, ENOMEM);
    if (!finishFile(file, writer, ok)) {
        reason = failedWrite(path, "could not be written whole", writer);
        return false;
    }
    return true;
}
