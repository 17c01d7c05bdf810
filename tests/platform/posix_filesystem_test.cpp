// What a replace keeps of the file it replaces, and what it refuses to replace.
#include "platform/posix_filesystem.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "core/campaigns.h"
#include "core/encoding.h"
#include "core/settings_file.h"
#include "core/settings_store.h"
#include "core/text_file.h"
#include "platform/xdg_settings_store.h"
#include "test_files.h"

namespace rv2 {
namespace {

const std::string kList = "[Battles]\n1=A\n\n[A]\nCD=0\n";

Status saveNew(const std::string& path) {
    return saveCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, "NEWC",
                        {0, "N.MAP", "", false, "New"});
}

std::string attribute(const std::string& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    return size < 0 ? "<none>" : value.substr(0, static_cast<std::size_t>(size));
}

TEST(PosixFileSystem, ReadsSmallAndLargeFilesWhole) {
    TempDir dir;
    // Files from 4 MiB up are read in parts at once: sizes that split unevenly.
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3} << 20,
                                   (std::size_t{8} << 20) + 5, (std::size_t{17} << 20) + 3}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'x');
        for (std::size_t at = 0; at < size; at += 4093) {
            bytes[at] = static_cast<char>('a' + at % 26);
        }
        const std::string path = dir.write("battle.ini", bytes);
        FileBytes read;
        ASSERT_TRUE(systemFileSystem().read(path, read).ok());
        EXPECT_TRUE(read.view() == bytes);
    }
}

// The address space the process holds, from /proc/self/status.
std::size_t addressSpaceKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoul(line.substr(7));
        }
    }
    return 0;
}

// A large file's buffer is a mapping of its own, trimmed to a huge page's
// boundary: a read, once let go, leaves no part of that mapping behind, also
// where the file's size is no whole number of pages.
TEST(PosixFileSystem, ALargeReadLeavesNoMappingBehind) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", std::string((std::size_t{3} << 20) + 1, 'x'));
    const auto readOnce = [&] {
        FileBytes read;
        ASSERT_TRUE(systemFileSystem().read(path, read).ok());
    };
    readOnce();  // threads' stacks and malloc arenas, which stay, come first
    const std::size_t before = addressSpaceKiB();
    for (int k = 0; k < 40; ++k) {
        readOnce();
    }
    EXPECT_LT(addressSpaceKiB(), before + 8 * 1024);
}

// Reads as if the file ended at `endAt`, or failed there.
class EndingReads final : public PosixCalls {
public:
    EndingReads(std::size_t endAt, bool fail) : endAt_(endAt), fail_(fail) {}
    ssize_t pread(int fd, void* buffer, size_t size, off_t offset) override {
        const auto at = static_cast<std::size_t>(offset);
        if (at + size <= endAt_) {
            return PosixCalls::pread(fd, buffer, size, offset);
        }
        if (fail_) {
            errno = EIO;
            return -1;
        }
        return at >= endAt_ ? 0 : PosixCalls::pread(fd, buffer, endAt_ - at, offset);
    }

private:
    std::size_t endAt_;
    bool fail_;
};

TEST(PosixFileSystem, AReadInPartsEndsWhereTheFileEndsAndFailsWhereAPartFails) {
    TempDir dir;
    std::string bytes((std::size_t{17} << 20) + 3, 'x');
    for (std::size_t at = 0; at < bytes.size(); at += 4093) {
        bytes[at] = static_cast<char>('a' + at % 26);
    }
    const std::string path = dir.write("battle.ini", bytes);
    for (const std::size_t endAt : {std::size_t{0}, (std::size_t{7} << 20) + 123, bytes.size()}) {
        SCOPED_TRACE(endAt);
        EndingReads shrunk(endAt, false);
        FileBytes read;
        ASSERT_TRUE(PosixFileSystem(shrunk).read(path, read).ok());
        EXPECT_TRUE(read.view() == std::string_view(bytes).substr(0, endAt));
        EndingReads failing(endAt, true);
        const IoStatus status = PosixFileSystem(failing).read(path, read);
        EXPECT_EQ(status.code, IoStatus::Code::Failed);
        EXPECT_EQ(status.text, std::strerror(EIO));
    }
}

// The threads that read a file, counted by their ids.
class CountedThreads final : public PosixCalls {
public:
    ssize_t pread(int fd, void* buffer, size_t size, off_t offset) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        return PosixCalls::pread(fd, buffer, size, offset);
    }
    std::size_t threads() const { return threads_.size(); }

private:
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

// A large file is read in four parts at the most, sizes just past a
// multiple of the part size too.
TEST(PosixFileSystem, AReadInPartsTakesFourThreadsAtTheMost) {
    TempDir dir;
    for (const std::size_t size :
         {(std::size_t{8} << 20) + 1, (std::size_t{16} << 20) + 3, std::size_t{32} << 20}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'x');
        bytes[size - 1] = 'y';
        const std::string path = dir.write("battle.ini", bytes);
        CountedThreads calls;
        FileBytes read;
        ASSERT_TRUE(PosixFileSystem(calls).read(path, read).ok());
        EXPECT_TRUE(read.view() == bytes);
        EXPECT_LE(calls.threads(), 4u);
    }
}

// The read tells whether the bytes are all ASCII as it reads them, and the
// encoding of such a file is then found from its first bytes alone: the same
// encoding as from the whole, wherever a byte that is no ASCII stands.
TEST(PosixFileSystem, TheEncodingOfAFileReadInPartsIsThatOfTheWhole) {
    TempDir dir;
    const std::size_t size = (std::size_t{9} << 20) + 7;
    struct Case {
        std::string insert;
        std::size_t at;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"", 0, TextEncoding::Windows1252},
        {"\xC3\xA9", (std::size_t{7} << 20) - 1, TextEncoding::Utf8},  // across two chunks
        {"\xE9", size - 1, TextEncoding::Windows1252},
        {"\xEF\xBB\xBF", 0, TextEncoding::Utf8},
        {std::string("a\0b\0", 4), 0, TextEncoding::Utf16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        std::string bytes(size, 'x');
        bytes.replace(c.at, c.insert.size(), c.insert);
        for (std::size_t at = 0; at < EncodingDetector::kHead; at += 2) {
            bytes[at + 1] = c.encoding == TextEncoding::Utf16 ? '\0' : bytes[at + 1];
        }
        const std::string path = dir.write("battle.ini", bytes);
        FileBytes read;
        ASSERT_TRUE(systemFileSystem().read(path, read).ok());
        EXPECT_EQ(read.knownAscii(), isAscii(bytes));
        EXPECT_EQ(detectEncoding(bytes), c.encoding);
        EXPECT_EQ(detectEncoding(read), c.encoding);
        const Result<TextFile> file = readTextFile(systemFileSystem(), path, MissingFile::IsError);
        EXPECT_EQ(file ? file->encoding : TextEncoding::Utf16, c.encoding);
    }
}

// Counts the mappings of files, and makes them fail where asked.
class CountedMappings final : public PosixCalls {
public:
    explicit CountedMappings(int failWith = 0) : failWith_(failWith) {}
    void* mmap(void* address, size_t size, int protection, int flags, int fd,
               off_t offset) override {
        ++mappings;
        if (failWith_ != 0) {
            errno = failWith_;
            return MAP_FAILED;
        }
        return PosixCalls::mmap(address, size, protection, flags, fd, offset);
    }
    int mappings = 0;

private:
    int failWith_;
};

std::string patterned(std::size_t size) {
    std::string bytes(size, 'x');
    for (std::size_t at = 0; at < size; at += 331) {
        bytes[at] = static_cast<char>('a' + at % 26);
    }
    return bytes;
}

// A look at a file is refused as a read is, in the same words.
TEST(PosixFileSystem, ALookIsRefusedWhatAReadIsRefused) {
    TempDir dir;
    std::filesystem::create_symlink("gone.ini", dir.file("dangling.ini"));
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0644), 0);
    ASSERT_EQ(::mknod(dir.file("null.ini").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    std::filesystem::create_directories(dir.file("folder.ini"));
    dir.write("file", "x");
    for (const char* name : {"none.ini", "none/battle.ini", "file/battle.ini", "dangling.ini",
                             "fifo.ini", "null.ini", "folder.ini"}) {
        SCOPED_TRACE(name);
        FileBytes read;
        const IoStatus expected = systemFileSystem().read(dir.file(name), read);
        ASSERT_FALSE(expected.ok());
        FileBytes looked;
        const IoStatus status = systemFileSystem().readToLook(dir.file(name), looked);
        EXPECT_EQ(status.code, expected.code);
        EXPECT_EQ(status.text, expected.text);
        EXPECT_TRUE(looked.view().empty());
    }
    // A descriptor that cannot be had fails both alike.
    class NoDescriptors final : public PosixCalls {
        int open(const char*, int, mode_t) override {
            errno = EMFILE;
            return -1;
        }
    } noDescriptors;
    const std::string path = dir.write("battle.ini", patterned(PosixFileSystem::kLeastMapped));
    FileBytes looked;
    const IoStatus status = PosixFileSystem(noDescriptors).readToLook(path, looked);
    EXPECT_EQ(status.code, IoStatus::Code::Failed);
    EXPECT_EQ(status.text, std::strerror(EMFILE));
}

// The bytes of a look are those of a read: mapped from kLeastMapped on, read
// below it and where the mapping fails, with no change seen.
TEST(PosixFileSystem, ALookGivesTheBytesOfARead) {
    TempDir dir;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t least = PosixFileSystem::kLeastMapped;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, least - 1, least, least + 1, least + page - 1,
          least + page, 3 * least, 3 * least + 1, (std::size_t{3} << 20) + 5}) {
        SCOPED_TRACE(size);
        const std::string bytes = patterned(size);
        const std::string path = dir.write("battle.ini", bytes);
        for (const int failWith : {0, ENODEV, ENOMEM}) {
            CountedMappings calls(failWith);
            FileBytes looked;
            ASSERT_TRUE(PosixFileSystem(calls).readToLook(path, looked).ok());
            EXPECT_TRUE(looked.view() == bytes);
            EXPECT_EQ(calls.mappings, size >= least ? 1 : 0);
            EXPECT_TRUE(looked.knownAscii());
            EXPECT_FALSE(looked.changed());
        }
    }
    // A mapped file is known to be ASCII where each of its parts is.
    const std::size_t size = (std::size_t{9} << 20) + 7;
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1} << 20, (std::size_t{1} << 20) - 1, size / 2, size - 1}) {
        SCOPED_TRACE(at);
        std::string bytes = patterned(size);
        bytes[at] = '\xE9';
        const std::string path = dir.write("battle.ini", bytes);
        FileBytes looked;
        ASSERT_TRUE(systemFileSystem().readToLook(path, looked).ok());
        EXPECT_TRUE(looked.view() == bytes);
        EXPECT_FALSE(looked.knownAscii());
        EXPECT_EQ(detectEncoding(looked), TextEncoding::Windows1252);
    }
    // More looks held at once than the guard keeps mappings for are read.
    const std::string bytes = patterned(least);
    const std::string path = dir.write("battle.ini", bytes);
    std::vector<FileBytes> held(100);
    for (FileBytes& looked : held) {
        ASSERT_TRUE(systemFileSystem().readToLook(path, looked).ok());
        EXPECT_TRUE(looked.view() == bytes);
    }
}

// Sets a file's time of last change well in the past, so that a write now
// gives it another, however coarse the file system's clock.
void agePast(const std::string& path) {
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file cut while it is looked at reads as zeros where it was cut off,
// without the SIGBUS of the lost pages ending the process, and the change is
// told; so is a file written over in place or made longer.
TEST(PosixFileSystem, AFileChangedWhileLookedAtIsToldAndCutPagesReadAsZeros) {
    TempDir dir;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string bytes = patterned((std::size_t{1} << 20) + 77);
    for (const std::size_t cutAt :
         {std::size_t{0}, std::size_t{100}, page, 5 * page + 3, bytes.size() - 1}) {
        SCOPED_TRACE(cutAt);
        const std::string path = dir.write("battle.ini", bytes);
        FileBytes looked;
        ASSERT_TRUE(systemFileSystem().readToLook(path, looked).ok());
        EXPECT_FALSE(looked.changed());
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cutAt)), 0);
        const std::string_view view = looked.view();
        ASSERT_EQ(view.size(), bytes.size());
        EXPECT_TRUE(view.substr(0, cutAt) == std::string_view(bytes).substr(0, cutAt));
        EXPECT_EQ(view.find_first_not_of('\0', cutAt), std::string_view::npos);
        EXPECT_TRUE(looked.changed());
    }
    const auto changedBy = [&](const std::function<void(int fd)>& change) {
        const std::string path = dir.write("battle.ini", bytes);
        agePast(path);
        FileBytes looked;
        EXPECT_TRUE(systemFileSystem().readToLook(path, looked).ok());
        const int fd = ::open(path.c_str(), O_WRONLY);
        change(fd);
        ::close(fd);
        return looked.changed();
    };
    EXPECT_TRUE(changedBy([](int fd) { EXPECT_EQ(::pwrite(fd, "[X]\n", 4, 4096), 4); }));
    EXPECT_TRUE(changedBy(
        [&](int fd) { EXPECT_EQ(::pwrite(fd, "\n", 1, static_cast<off_t>(bytes.size())), 1); }));
    EXPECT_FALSE(changedBy([](int) {}));
    // A file renamed into its place is another file: the one looked at stays whole.
    const std::string path = dir.write("battle.ini", bytes);
    agePast(path);
    FileBytes looked;
    ASSERT_TRUE(systemFileSystem().readToLook(path, looked).ok());
    std::filesystem::rename(dir.write("new.ini", "[X]\n"), path);
    EXPECT_TRUE(looked.view() == bytes);
    EXPECT_FALSE(looked.changed());
}

// A look in turn touches no page ahead of the reader. Its parts let go of,
// in steps of any size and at any offset, read the same bytes again, and a
// cut or a change after that is still told: the cut pages read as zeros. A
// copy keeps its bytes.
TEST(PosixFileSystem, ALookLetGoOfInPartsReadsTheSameBytesAndTellsACutOrAChange) {
    TempDir dir;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string bytes = patterned((std::size_t{3} << 20) + 77);
    for (const std::size_t step : {std::size_t{1}, page - 1, page, page + 1, 3 * page + 5,
                                   std::size_t{1} << 20, bytes.size()}) {
        SCOPED_TRACE(step);
        const std::string path = dir.write("battle.ini", bytes);
        agePast(path);
        FileBytes looked;
        ASSERT_TRUE(systemFileSystem().readToLook(path, looked, FileSystem::Look::InTurn).ok());
        ASSERT_TRUE(looked.watched());
        EXPECT_FALSE(looked.knownAscii());
        const std::string_view view = looked.view();
        // Let go of twice: right after it is read, and once all is read.
        for (std::size_t at = step % 7; at < view.size(); at += step) {
            const std::string_view part = view.substr(at, step);
            EXPECT_TRUE(part == std::string_view(bytes).substr(at, step));
            looked.letGo(part);
        }
        looked.letGo(view);
        EXPECT_TRUE(view == bytes);
        EXPECT_FALSE(looked.changed());
        looked.letGo(view);
        const std::size_t cutAt = (step * 5 + 3) % bytes.size();
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cutAt)), 0);
        EXPECT_TRUE(view.substr(0, cutAt) == std::string_view(bytes).substr(0, cutAt));
        EXPECT_EQ(view.find_first_not_of('\0', cutAt), std::string_view::npos);
        EXPECT_TRUE(looked.changed());
    }
    // Written over in place after its pages were let go of: told.
    const std::string path = dir.write("battle.ini", bytes);
    agePast(path);
    FileBytes looked;
    ASSERT_TRUE(systemFileSystem().readToLook(path, looked, FileSystem::Look::InTurn).ok());
    EXPECT_TRUE(looked.view() == bytes);
    looked.letGo(looked.view());
    const int fd = ::open(path.c_str(), O_WRONLY);
    EXPECT_EQ(::pwrite(fd, "[X]\n", 4, 4096), 4);
    ::close(fd);
    EXPECT_TRUE(looked.changed());
    // A copy keeps its bytes.
    const std::string small = dir.write("small.ini", "[Battles]\n1=A\n");
    FileBytes read;
    ASSERT_TRUE(systemFileSystem().readToLook(small, read, FileSystem::Look::InTurn).ok());
    EXPECT_FALSE(read.watched());
    read.letGo(read.view());
    EXPECT_EQ(read.view(), "[Battles]\n1=A\n");
}

// Cuts the file right after it is mapped, before the look touches a page.
class CutOnceMapped final : public PosixCalls {
public:
    CutOnceMapped(std::string path, off_t cutAt) : path_(std::move(path)), cutAt_(cutAt) {}
    void* mmap(void* address, size_t size, int protection, int flags, int fd,
               off_t offset) override {
        void* mapped = PosixCalls::mmap(address, size, protection, flags, fd, offset);
        EXPECT_EQ(::truncate(path_.c_str(), cutAt_), 0);
        return mapped;
    }

private:
    std::string path_;
    off_t cutAt_;
};

// The look's own first pass over the pages (its ASCII check) meets the cut
// as any later reader does.
TEST(PosixFileSystem, AFileCutBeforeTheLookFirstTouchesItIsTold) {
    TempDir dir;
    const std::string bytes = patterned((std::size_t{3} << 20) + 77);
    for (const off_t cutAt : {off_t{0}, off_t{5000}, off_t{2} << 20}) {
        SCOPED_TRACE(cutAt);
        const std::string path = dir.write("battle.ini", bytes);
        CutOnceMapped calls(path, cutAt);
        FileBytes looked;
        ASSERT_TRUE(PosixFileSystem(calls).readToLook(path, looked).ok());
        const std::string_view view = looked.view();
        ASSERT_EQ(view.size(), bytes.size());
        const auto kept = static_cast<std::size_t>(cutAt);
        EXPECT_TRUE(view.substr(0, kept) == std::string_view(bytes).substr(0, kept));
        EXPECT_EQ(view.find_first_not_of('\0', kept), std::string_view::npos);
        EXPECT_TRUE(looked.changed());
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kBusDeath = SIGABRT;  // the sanitizer reports the SIGBUS, then aborts
#else
constexpr int kBusDeath = SIGBUS;
#endif

// The guard takes only the SIGBUS of a mapping of its own: a fault in any
// other mapping, or the signal sent, still ends the process as before.
TEST(PosixFileSystemDeathTest, AnyOtherBusErrorStillEndsTheProcess) {
    // The child runs the test afresh: this process keeps worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string path = dir.write("battle.ini", patterned(std::size_t{1} << 20));
    const auto lookThen = [&](const std::function<void()> then) {
        FileBytes looked;
        if (systemFileSystem().readToLook(path, looked).ok()) {
            then();
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(lookThen([] { ::kill(::getpid(), SIGBUS); }), testing::KilledBySignal(kBusDeath),
                "");
    EXPECT_EXIT(lookThen([&] {
                    const std::string other = dir.write("other.ini", patterned(1 << 16));
                    const int fd = ::open(other.c_str(), O_RDONLY);
                    auto* mapped = static_cast<volatile const char*>(
                        ::mmap(nullptr, 1 << 16, PROT_READ, MAP_PRIVATE, fd, 0));
                    if (::truncate(other.c_str(), 0) != 0) {
                        std::_Exit(1);
                    }
                    (void)mapped[100];
                }),
                testing::KilledBySignal(kBusDeath), "");
}

TEST(PosixFileSystem, ReadsInPiecesThatEndAfterALineFeed) {
    TempDir dir;
    // Short lines across the buffer's end, one line longer than the buffer,
    // and a last line without a line end.
    std::string bytes;
    while (bytes.size() < (std::size_t{3} << 20)) {
        bytes += "k" + std::to_string(bytes.size()) + "=v\r\n";
    }
    bytes += std::string(std::size_t{3} << 20, 'x') + "\r\n[S]\nlast";
    for (const std::string& content : {std::string(), std::string("\n"), bytes}) {
        SCOPED_TRACE(content.size());
        const std::string path = dir.write("battle.ini", content);
        std::string joined;
        bool feedsEnd = true;
        const IoStatus status = systemFileSystem().readPieces(path, [&](std::string_view piece) {
            feedsEnd = feedsEnd &&
                       (piece.ends_with('\n') || joined.size() + piece.size() == content.size());
            joined += piece;
            return true;
        });
        ASSERT_TRUE(status.ok());
        EXPECT_TRUE(joined == content);
        EXPECT_TRUE(feedsEnd);
    }
    const std::string path = dir.write("battle.ini", bytes);
    int pieces = 0;
    ASSERT_TRUE(
        systemFileSystem().readPieces(path, [&](std::string_view) { return ++pieces < 1; }).ok());
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(
        systemFileSystem().readPieces(dir.file("none"), [](std::string_view) { return true; }).code,
        IoStatus::Code::NotFound);
    EXPECT_EQ(systemFileSystem()
                  .readPieces(dir.path().string(), [](std::string_view) { return true; })
                  .code,
              IoStatus::Code::NotRegular);
}

TEST(PosixFileSystem, AReplaceKeepsOwnerModeAclAndExtendedAttributes) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", kList);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (::setxattr(path.c_str(), "user.origin", "mod", 3, 0) != 0) {
        GTEST_SKIP() << "SKIPPED: the temporary folder's file system has no extended attributes";
    }
    const std::string acl = "setfacl -m u:12345:rw '" + path + "' 2>/dev/null";
    const bool withAcl = std::system(acl.c_str()) == 0;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string aclBefore = attribute(path, "system.posix_acl_access");

    ASSERT_TRUE(saveNew(path).ok());

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(attribute(path, "user.origin"), "mod");
    if (withAcl) {
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), aclBefore);
    }
    EXPECT_NE(dir.read("battle.ini").find("[NEWC]"), std::string::npos);
}

TEST(PosixFileSystem, LinksAreFollowedOrRefused) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "mod");
    std::filesystem::create_directories(dir.path() / "game");
    const std::string target = dir.write("mod/battle.ini", kList);
    const std::string link = dir.file("game/battle.ini");
    std::filesystem::create_symlink("../mod/battle.ini", link);

    ASSERT_TRUE(saveNew(link).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(dir.read("mod/battle.ini").find("[NEWC]"), std::string::npos);
    EXPECT_EQ(dir.entryCount(), 2u) << "no temporary file beside the link";

    const std::string dangling = dir.file("game/battlefs.ini");
    std::filesystem::create_symlink("../mod/battlefs.ini", dangling);
    const Status refused = saveNew(dangling);
    EXPECT_EQ(refused.message(), "Unable to write to " + dangling +
                                     ". It is a symbolic link to \"" + dir.file("game/") +
                                     "../mod/battlefs.ini\", which does not exist");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mod/battlefs.ini"));

    // A hard link: the rename would leave the other name with the old text.
    const std::string second = dir.file("mod/copy.ini");
    std::filesystem::create_hard_link(target, second);
    const std::string linked = dir.read("mod/battle.ini");
    const Status split = saveCampaign(systemFileSystem(), CampaignKind::TiberianSun, target, "B",
                                      {0, "B.MAP", "", false, "B"});
    EXPECT_EQ(split.message().rfind("Unable to write to " + target + ". It has 2 hard links;", 0),
              0u);
    EXPECT_EQ(dir.read("mod/battle.ini"), linked);
    EXPECT_EQ(dir.read("mod/copy.ini"), linked);
}

TEST(PosixFileSystem, TheSettingsFileAsALinkIntoADotfilesFolderStaysALink) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "dotfiles");
    std::filesystem::create_directories(dir.path() / "config/Ravelin2");
    dir.write("dotfiles/settings.reg", std::string(kSettingsFileHeader));
    const std::string link = dir.file("config/Ravelin2/settings.reg");
    std::filesystem::create_symlink(dir.file("dotfiles/settings.reg"), link);

    XdgSettingsStore store(systemFileSystem(), dir.file("config"));
    store.openExisting();
    ASSERT_TRUE(store.writeText("TSExe", "/games/SUN.EXE").ok());
    store.end();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(dir.read("dotfiles/settings.reg").find("\"TSExe\"=\"/games/SUN.EXE\""),
              std::string::npos);
}

// What checkWritable says to a user who is not root, run in a child process
// that takes the user's ids: 0 for success, 1 for the owner message, 2 for a
// permission message, 3 for anything else.
int checkAsUser(const std::string& path, uid_t user, gid_t group) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0) {
            ::_exit(4);
        }
        PosixFileSystem fs;
        const IoStatus status = fs.checkWritable(path);
        ::_exit(status.ok()                                   ? 0
                : status.text.find("It belongs to user") == 0 ? 1
                : status.text.find("Permission denied") == 0  ? 2
                                                              : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PosixFileSystem, AUserIsRefusedAFileWhoseOwnerOrPermissionsAReplaceCouldNotKeep) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "SKIPPED: taking another user's ids needs root";
    }
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir.write("battle.ini", kList);
    const auto owned = [&](uid_t user, gid_t group, mode_t mode) {
        EXPECT_EQ(::chown(path.c_str(), user, group), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    };
    owned(12345, 12345, 0644);
    EXPECT_EQ(checkAsUser(path, 12345, 12345), 0) << "the owner in the file's group";
    owned(23456, 12345, 0666);
    EXPECT_EQ(checkAsUser(path, 12345, 12345), 1) << "another user's file, writable for all";
    owned(12345, 23456, 0644);
    EXPECT_EQ(checkAsUser(path, 12345, 12345), 1) << "a group the user is not in";
    owned(12345, 12345, 0444);
    EXPECT_EQ(checkAsUser(path, 12345, 12345), 2) << "the owner's own read-only file";
    EXPECT_EQ(dir.read("battle.ini"), kList);
}

TEST(PosixFileSystem, ASettingsFileThatIsAFifoIsNoSettingsKeyAndBlocksNothing) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "config/Ravelin2");
    ASSERT_EQ(::mkfifo(dir.file("config/Ravelin2/settings.reg").c_str(), 0600), 0);
    XdgSettingsStore store(systemFileSystem(), dir.file("config"));
    EXPECT_FALSE(store.keyExists());
    store.openCreating();
    EXPECT_EQ(store.writeText("TSExe", "/games/SUN.EXE").message(), failedToSetData("TSExe"));
    store.end();
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "config/Ravelin2/settings.reg"));
}

}  // namespace
}  // namespace rv2
