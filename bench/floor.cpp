// The floor the converter is measured against: the same files read, decoded
// and encoded as the movie's frames are (TurboJPEG, 4:2:0, quality 85,
// accurate DCT), with nothing else around it -- no movie.
// JPEG files decode with TurboJPEG; PNG files with libpng's own row reader
// straight into the RGB buffer (the fastest way libpng offers).
//
// Usage: bench_floor THREADS DIR [OUTPUT]   (THREADS 0: one per usable core)
// With OUTPUT, the JPEGs are also appended to that new file as they are made,
// which is flushed to the disk at the end and left for the caller to remove:
// the floor of any converter that writes a durable file of that size.
// Prints "<frames> <seconds> <bytes of JPEG produced>".

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <sched.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0;
  if (ok) {
    // The size from fstat fixes how much is read. An empty file succeeds with an empty vector, and
    // the decoder then has to refuse it.
    bytes->resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (ok && got < bytes->size()) {
      // read may return less than was asked for, so the loop continues from what has arrived. An
      // end of file before the expected size counts as a failure.
      const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n <= 0) ok = false;
      else got += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  return ok;
}

// A read position in a file held in memory. It borrows the bytes, which must outlive the decoding,
// and pos never passes size, so size - pos cannot wrap.
struct PngReader {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // png_error does not return: it jumps back to the setjmp in DecodePng, so the copy below never
  // runs past the end of the data.
  if (r->size - r->pos < n) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

bool DecodePng(const std::vector<unsigned char>& bytes, std::vector<unsigned char>* rgb, int* width,
               int* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  PngReader reader{bytes.data(), bytes.size(), 0};
  bool ok = png && info;
  // An error in any libpng call inside this block lands here again with a nonzero value and takes
  // the else branch. The reader is set up before the jump point, and the pixel vector belongs to
  // the caller, so the jump skips no destructor.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &reader, ReadPngBytes);
    png_read_info(png, info);
    // These conversions bring 16-bit, palette, gray and alpha images to 8-bit RGB, the three bytes
    // per pixel that the buffer below is sized for: 100 by 50 pixels take 15000 bytes. They must
    // be set before png_read_update_info, which makes them take effect.
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    rgb->resize(static_cast<std::size_t>(*width) * *height * 3);
    for (int y = 0; y < *height; ++y)
      png_read_row(png, &(*rgb)[static_cast<std::size_t>(y) * *width * 3], nullptr);
    png_read_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

unsigned UsableCores() {
  cpu_set_t set;
  // The affinity mask counts only the cores this process may run on, which can be fewer than the
  // machine has. The fallback may report 0, hence the minimum of one.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: bench_floor THREADS DIR [OUTPUT]\n");
    return 2;
  }
  unsigned threads = static_cast<unsigned>(std::atoi(argv[1]));
  if (threads == 0) threads = UsableCores();
  const std::string dir = argv[2];
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (EndsWith(name, ".jpg") || EndsWith(name, ".png")) files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir gives no particular order; sorting makes the threads take up the files in the same
  // order on each run.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "bench_floor: no .jpg or .png files in %s\n", dir.c_str());
    return 1;
  }

  // Listing the directory is not timed; creating the output, starting the threads and the final
  // flush are.
  const auto start = std::chrono::steady_clock::now();
  int output = -1;
  if (argc == 4) {
    // O_EXCL makes an existing file an error, so nothing is overwritten.
    output = open(argv[3], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (output < 0) {
      std::fprintf(stderr, "bench_floor: cannot create %s\n", argv[3]);
      return 1;
    }
  }
  std::mutex outputLock;
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned long long> produced{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // Each thread has its own handles, because a TurboJPEG handle must not be used by two threads
    // at once. The vectors keep their capacity from file to file, which saves allocations.
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    std::vector<unsigned char> bytes, rgb;
    // The atomic increment gives each index to one thread, so a thread with small files simply
    // takes more of them. After a failure the others finish the file in hand and stop here.
    for (std::size_t i; (i = next++) < files.size() && !failed;) {
      int width = 0, height = 0;
      bool ok = ReadFile(files[i], &bytes);
      if (ok && EndsWith(files[i], ".jpg")) {
        int sub = 0, space = 0;
        ok = tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &width, &height, &sub, &space) == 0;
        if (ok) {
          rgb.resize(static_cast<std::size_t>(width) * height * 3);
          ok = tjDecompress2(decoder, bytes.data(), bytes.size(), rgb.data(), width, 0, height, TJPF_RGB,
                             TJFLAG_ACCURATEDCT) == 0;
        }
      } else if (ok) {
        ok = DecodePng(bytes, &rgb, &width, &height);
      }
      // A null pointer makes tjCompress2 allocate the buffer itself; tjFree below releases it, and
      // accepts null when nothing was encoded.
      unsigned char* jpeg = nullptr;
      unsigned long size = 0;
      ok = ok && tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                             85, TJFLAG_ACCURATEDCT) == 0;
      if (ok && output >= 0) {
        // Held for the whole image, not for one write, so that a partial write cannot let another
        // thread's bytes into the middle of a JPEG. Images land in the order they are finished,
        // not by name.
        std::lock_guard<std::mutex> lock(outputLock);
        for (unsigned long done = 0; ok && done < size;) {
          const ssize_t n = write(output, jpeg + done, size - done);
          ok = n > 0;
          done += ok ? static_cast<unsigned long>(n) : 0;
        }
      }
      tjFree(jpeg);
      if (!ok) {
        std::fprintf(stderr, "bench_floor: cannot convert %s\n", files[i].c_str());
        failed = true;
      }
      // A file that failed may be counted too, but the total is printed only when none did.
      produced += size;
    }
    tjDestroy(encoder);
    tjDestroy(decoder);
  };

  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  // Once all threads have joined, the output has no writer left and the totals are final.
  for (auto& t : pool) t.join();
  if (output >= 0) {
    // Without the flush the time could cover only copies into the page cache, so it comes before
    // the clock is read.
    if (fsync(output) != 0) failed = true;
    close(output);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) return 1;
  std::printf("%zu %.3f %llu\n", files.size(), seconds, produced.load());
  return 0;
}
