// The least work a file save or load must do, written with plain system calls: the floors the file benchmarks
// compare the map files' own save and load with.
#pragma once
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes size bytes to fd in as few calls as the system allows; false when any call fails.
inline bool writeAll(int fd, const unsigned char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t put = ::write(fd, bytes, size);
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// What a durable save must do at least: write bytes to a new temporary file in directory, fsync it, rename it
// over path (a file of the same size is expected there) and fsync the directory.
inline bool durableReplace(const std::string& directory, const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::string pattern = directory + "floor-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(name.data(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(name.data());
        return false;
    }
    int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0) return false;
    ok = fsync(folder) == 0;
    return ::close(folder) == 0 && ok;
}

// What a load must do at least: read the whole file at path into buffer, already allocated and touched, of the
// file's size. False when the file held fewer bytes.
inline bool readIntoTouched(const std::string& path, std::vector<unsigned char>& buffer)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done == buffer.size();
}

// The same read into pages freshly mapped for every call, so that they are first touched by the read, as a
// loader's new map is. (A malloc'd buffer would not do: the allocator hands back the pages of the last one.)
inline bool readIntoFresh(const std::string& path, std::size_t size)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    unsigned char* buffer = pages == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pages);
    std::size_t done = 0;
    while (buffer && done < size) {
        ssize_t got = ::read(fd, buffer + done, size - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (buffer) munmap(buffer, size);
    return done == size;
}
