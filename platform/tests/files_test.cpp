/*
 * Runs the Win32 file calls against a C: drive that is backed by a host folder, and judges them by
 * return value, last error and the bytes found on the host. Tests place input with WriteHostFile,
 * act through Win32 names, then look at the result with ReadHostFile or HostExists, so a mistake
 * in name translation shows up as well as one in the call itself. Steps inside a test build on
 * each other: files, handle positions and attributes left by one step are the input of the next.
 * Several tables also share one file between rows, so their rows and closes cannot be reordered
 * freely.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fresh_machine.h"
#include "plat/win32.h"

namespace {

using plat::testing::ReadHostFile;
using plat::testing::WriteHostFile;

class FilesTest : public plat::testing::FreshMachine {
 protected:
  // The base SetUp comes first because the calls below already work on the drive. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    FreshMachine::SetUp();
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    char dir[MAX_PATH];
    // Only the nonzero lengths matter here; the second call overwrites the text of the first.
    ASSERT_GT(GetWindowsDirectoryA(dir, sizeof dir), 0u);
    ASSERT_GT(GetTempPathA(sizeof dir, dir), 0u);
  }
  // Asks the host directly, without the case-blind lookup of the Win32 side. The spelling of rel
  // therefore counts: after a move onto OTHER.TXT, DeleteMoveCopyErrors expects Other.txt to be
  // absent.
  bool HostExists(const std::string& rel) const {
    struct stat st;
    return stat(HostPathOnC(rel).c_str(), &st) == 0;
  }
};

// A share of 0 makes the open exclusive, so the caller has to close the handle before the same
// file can be opened again for reading or writing.
HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes = 0) {
  return CreateFileA(name, access, share, nullptr, disposition, attributes, nullptr);
}

// The rows run in order on one drive. The row that empties old.txt with CREATE_ALWAYS has to stay
// last, since earlier rows still expect to read "existing" from it.
TEST_F(FilesTest, DispositionsTable) {
  WriteHostFile(HostPathOnC("Old.txt"), "existing");
  struct Case {
    const char* name;
    DWORD disposition;
    // Independent of error: opening an old file with OPEN_ALWAYS or CREATE_ALWAYS succeeds and
    // still reports ERROR_ALREADY_EXISTS.
    bool ok;
    DWORD error;   // last error after the call
    const char* contents;  // afterwards, null: no file
  } cases[] = {
      {"c:\\OLD.TXT", OPEN_EXISTING, true, NO_ERROR, "existing"},
      {"c:\\none.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"c:\\nodir\\none.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"c:\\nodir\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"c:\\old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "existing"},
      {"c:\\old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "existing"},
      {"c:\\a1.txt", OPEN_ALWAYS, true, NO_ERROR, ""},
      {"c:\\a2.txt", CREATE_NEW, true, NO_ERROR, ""},
      {"c:\\a3.txt", CREATE_ALWAYS, true, NO_ERROR, ""},
      {"c:\\none.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"c:\\old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
  };
  for (const Case& c : cases) {
    // A leftover value that no row expects. Rows with NO_ERROR thus prove that a successful open
    // resets the last error instead of leaving it untouched.
    SetLastError(0xDEAD);
    HANDLE h = Open(c.name, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok) << c.name << " " << c.disposition;
    // Read before CloseHandle, which could change the last error.
    EXPECT_EQ(GetLastError(), c.error) << c.name << " " << c.disposition;
    if (h != INVALID_HANDLE_VALUE) {
      // Needed before the next row: the handle shares nothing, and old.txt is opened again further
      // down.
      EXPECT_TRUE(CloseHandle(h));
    }
    std::string host;
    // Translation has to succeed even for names whose folder is missing, and has to find the
    // stored spelling: c:\OLD.TXT must lead to the host file Old.txt.
    ASSERT_TRUE(plat::ToHostPath(c.name, host));
    struct stat st;
    if (c.contents) {
      EXPECT_EQ(ReadHostFile(host), c.contents) << c.name;
    } else {
      EXPECT_NE(stat(host.c_str(), &st), 0) << c.name;
    }
  }
  // TRUNCATE_EXISTING empties, and needs write access.
  WriteHostFile(HostPathOnC("t.txt"), "data");
  // The disposition is refused for lack of GENERIC_WRITE, as a bad parameter and not as denied
  // access.
  EXPECT_EQ(Open("C:\\t.txt", GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE h = Open("C:\\t.txt", GENERIC_WRITE, 0, TRUNCATE_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(ReadHostFile(HostPathOnC("t.txt")), "");
  // A folder is no file.
  EXPECT_EQ(Open("C:\\WINDOWS", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// One handle is used throughout, so each expected number depends on the position and size left by
// the calls before it.
TEST_F(FilesTest, ReadWriteSeekAndSize) {
  HANDLE h = Open("C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  // Starts at 7 so that the 0 seen afterwards must have been stored by GetFileSize.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  // From offset 2, three bytes give "234" and leave the position at 5; one step back from there is
  // 4.
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "234");
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 4u);
  // The size is 10, so 10 - 3 = 7. The read asks for 16 bytes, gets the three that are left and
  // still succeeds.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "789");
  // At the end: success with nothing read.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // A seek before the start fails and leaves the position.
  EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  // The high word: position 4 GB + 1 needs it.
  LONG hi = 1;
  // hi is both input and output. The new position is 1 * 2^32 + 1; the low half, 1, is returned
  // and the high half is stored back in hi. Seeking past the end is allowed and does not by itself
  // enlarge the file.
  EXPECT_EQ(SetFilePointer(h, 1, &hi, FILE_BEGIN), 1u);
  EXPECT_EQ(hi, 1);
  // Has to be cleared, or the next seek would go to 4 GB + 5 and SetEndOfFile would set that size.
  hi = 0;
  EXPECT_EQ(SetFilePointer(h, 5, &hi, FILE_BEGIN), 5u);
  // Cuts at the current position, 5, so the ten digits shrink to "01234".
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_TRUE(FlushFileBuffers(h));
  // The position from an OVERLAPPED record.
  OVERLAPPED ov = {};
  // The handle stands at the end of the file, so reading "12" shows that the offset in the record
  // is used in place of the current position.
  ov.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buf, 2, &n, &ov));
  EXPECT_EQ(std::string(buf, n), "12");
  CloseHandle(h);
  EXPECT_EQ(ReadHostFile(HostPathOnC("data.bin")), "01234");
}

TEST_F(FilesTest, AccessRightsAndBadHandles) {
  WriteHostFile(HostPathOnC("r.txt"), "abc");
  // Both opens of this file share reading and writing, so that the failures below come from the
  // handle's own access and not from a sharing conflict.
  HANDLE r = Open("C:\\r.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  // Starts at 99 to show that a refused write still stores a count of 0.
  DWORD n = 99;
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  // Changing the size and flushing need write access too, not just WriteFile.
  EXPECT_FALSE(SetEndOfFile(r));
  EXPECT_FALSE(FlushFileBuffers(r));
  HANDLE w = Open("C:\\r.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  char c;
  EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(w);
  CloseHandle(r);
  // r was closed just above and nothing has been opened since, so it serves as a stale handle next
  // to the invalid and the null one.
  for (HANDLE bad : {r, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
    // Clears the ERROR_INVALID_HANDLE left by the previous round, which would otherwise hide a
    // call that sets no error.
    SetLastError(0);
    EXPECT_FALSE(ReadFile(bad, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // A search handle is not a file handle.
  WIN32_FIND_DATAA fd;
  // The search is still open during the read, so the refusal is due to the kind of handle and not
  // to a closed one.
  HANDLE find = FindFirstFileA("C:\\*", &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFile(find, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  FindClose(find);
}

// Two opens get along when each one's access is covered by the other's share mode. {W, SR} then
// {R, SRW} passes: the second reads, which the first shares, and the first writes, which the
// second shares. {W, SRW} then {R, SR} fails because the second does not put up with the existing
// writer. An open with access 0 takes no part, so even its share mode of 0 blocks nobody.
TEST_F(FilesTest, SharingModesTable) {
  WriteHostFile(HostPathOnC("s.dat"), "x");
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
  const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = SR | SW;
  struct Case {
    DWORD access1, share1, access2, share2;
    // Whether the second open succeeds; the first one is expected to succeed in each row.
    bool second;
  } cases[] = {
      {R, SR, R, SR, true},     {R, SR, W, SRW, false},  {R, SRW, W, SRW, true},  {W, SR, R, SRW, true},
      {W, SW, W, SW, true},     {R, 0, R, SRW, false},   {R, SRW, R, SR, true},   {W, SRW, R, SR, false},
      {RW, SRW, RW, SRW, true}, {0, 0, R, SRW, true},    {R, SR, 0, 0, true},     {R, SRW, RW, SW, false}, {R, SRW, RW, SR, true},
  };
  for (const Case& c : cases) {
    HANDLE a = Open("C:\\s.dat", c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    // Spelled differently on purpose: sharing must be tracked per file, not per name text.
    HANDLE b = Open("c:\\S.DAT", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second)
        << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(b);
    }
    // Both handles are gone before the next row, whose first open must meet no earlier one.
    CloseHandle(a);
  }
  // A refused CREATE_ALWAYS leaves the contents alone; after the close it goes through.
  HANDLE keep = Open("C:\\s.dat", R, SR, OPEN_EXISTING);
  // The sharing check has to come before the truncation, otherwise the "x" would already be lost
  // when the call fails.
  EXPECT_EQ(Open("C:\\s.dat", W, SRW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadHostFile(HostPathOnC("s.dat")), "x");
  // Deleting and renaming an open file that does not share deletion.
  EXPECT_FALSE(DeleteFileA("C:\\s.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileA("C:\\s.dat", "C:\\t.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(keep);
  // With FILE_SHARE_DELETE the deletion is accepted while the handle is still open; the close
  // comes afterwards.
  HANDLE shared = Open("C:\\s.dat", R, SRW | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileA("C:\\s.dat"));
  CloseHandle(shared);
}

// A forked child holds the file open while the parent tries to use it. The ready pipe tells the
// parent that the open has happened, and the release pipe keeps the child alive until the checks
// are done, so no step depends on timing.
TEST_F(FilesTest, SharingHoldsBetweenProcesses) {
  WriteHostFile(HostPathOnC("NPERROR.RMX"), "log");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = Open("C:\\nperror.rmx", GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_EXISTING);
    // The outcome travels as one byte, because a failed expectation inside the child would not
    // reach the parent's test result.
    char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    // Leaves at once, so the child neither runs the rest of this test nor goes back into the test
    // framework.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // The other process writes and shares only writing.
  EXPECT_EQ(Open("C:\\NPERROR.RMX", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileA("C:\\NPERROR.RMX"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Passes because both sides write and both share writing. OPEN_ALWAYS finds the file present and
  // keeps it.
  HANDLE w = Open("C:\\NPERROR.RMX", GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_ALWAYS);
  EXPECT_NE(w, INVALID_HANDLE_VALUE);
  CloseHandle(w);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  // Waiting comes before the last open: the child never closes its handle, so its exit is what
  // ends its hold on the file.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  // An exclusive open succeeds only if nothing of the ended process's sharing state is left
  // behind.
  HANDLE r = Open("C:\\NPERROR.RMX", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  CloseHandle(r);
}

// Both handles refer to one open file: the three bytes written through h move the position seen
// through d to 3.
TEST_F(FilesTest, DuplicatedHandleSharesThePosition) {
  HANDLE h = Open("C:\\dup.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  HANDLE d = nullptr;
  // DUPLICATE_SAME_ACCESS makes the access argument of 0 irrelevant.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &d, 0, FALSE, DUPLICATE_SAME_ACCESS));
  DWORD n;
  WriteFile(h, "abc", 3, &n, nullptr);
  EXPECT_EQ(SetFilePointer(d, 0, nullptr, FILE_CURRENT), 3u);
  CloseHandle(h);
  // The file stays open through the duplicate: an exclusive open still fails.
  EXPECT_EQ(Open("C:\\dup.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  CloseHandle(d);
  // Succeeds only after the second close, so the sharing state has to last until the final handle
  // is gone.
  HANDLE again = Open("C:\\dup.txt", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(FilesTest, OpenFileFillsTheRecordAndReopens) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Traces", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\traces"));
  OFSTRUCT ofs;
  // The fill pattern makes fields that OpenFile leaves unset show up in the checks below.
  memset(&ofs, 0x55, sizeof ofs);
  HFILE f = OpenFile("dump.trc", &ofs, OF_CREATE | OF_WRITE);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(ofs.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(ofs.nErrCode, 0);
  // The folder appears as it was given to SetCurrentDirectoryA, not as it was created (Traces).
  EXPECT_STREQ(ofs.szPathName, "C:\\traces\\dump.trc");
  EXPECT_EQ(_lwrite(f, "first", 5), 5u);
  EXPECT_EQ(_lclose(f), 0);
  // The raw layout: the path at byte 8.
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ofs);
  // 8 bytes of header plus 128 for the path make 136, which the first byte holds as the record's
  // length.
  EXPECT_EQ(raw[0], 136);
  EXPECT_EQ(memcmp(raw + 8, "C:\\traces", 9), 0);

  // Reopen by the record, for writing, without truncation; then append at the end.
  SetCurrentDirectoryA("C:\\");
  HFILE g = OpenFile("", &ofs, OF_REOPEN | OF_WRITE);
  ASSERT_NE(g, HFILE_ERROR);
  // The old five bytes are still there; seven more written after them give the twelve of
  // "first+second".
  EXPECT_EQ(_llseek(g, 0, FILE_END), 5);
  EXPECT_EQ(_lwrite(g, "+second", 7), 7u);
  EXPECT_EQ(_lclose(g), 0);
  EXPECT_EQ(ReadHostFile(HostPathOnC("Traces/dump.trc")), "first+second");
  // A second close of the same handle has to be reported as a failure.
  EXPECT_EQ(_lclose(g), HFILE_ERROR);

  // Failure records the error in the structure.
  OFSTRUCT miss;
  // The error code tells the two cases apart: here the folder is missing, in the next call only
  // the file.
  EXPECT_EQ(OpenFile("C:\\nothing\\x.bin", &miss, OF_READ), HFILE_ERROR);
  EXPECT_EQ(miss.nErrCode, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OpenFile("C:\\Traces\\x.bin", &miss, OF_READ), HFILE_ERROR);
  EXPECT_EQ(miss.nErrCode, ERROR_FILE_NOT_FOUND);
  // The 1 is a plain yes and not a handle, so nothing is closed afterwards. The record keeps the
  // spelling of the request.
  EXPECT_EQ(OpenFile("C:\\traces\\DUMP.TRC", &miss, OF_EXIST), 1);
  EXPECT_STREQ(miss.szPathName, "C:\\traces\\DUMP.TRC");
  // A bare name is found in the Windows folder.
  WriteHostFile(HostPathOnC("WINDOWS/Custom1.xlt"), std::string(512, 'c'));
  // The current directory, C:\, has no such file, so the search goes on to the Windows folder. The
  // record joins that folder with the name as requested, not as stored.
  HFILE x = OpenFile("custom1.xlt", &miss, OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(x, HFILE_ERROR);
  EXPECT_STREQ(miss.szPathName, "C:\\WINDOWS\\custom1.xlt");
  EXPECT_EQ(_llseek(x, 0, FILE_END), 512);
  EXPECT_EQ(_llseek(x, 0, FILE_BEGIN), 0);
  char buf[600];
  // The buffer holds 600 bytes, so one read takes all 512 and the next one returns 0 for the end
  // of the file.
  EXPECT_EQ(_lread(x, buf, sizeof buf), 512u);
  EXPECT_EQ(_lread(x, buf, sizeof buf), 0u);
  EXPECT_EQ(_lwrite(x, "no", 2), static_cast<UINT>(HFILE_ERROR));  // opened for reading
  // OF_SHARE_DENY_WRITE refuses a writer.
  EXPECT_EQ(_lopen("C:\\WINDOWS\\CUSTOM1.XLT", OF_WRITE), HFILE_ERROR);
  // Has to come before OF_DELETE: as SharingModesTable shows, an open file that does not share
  // deletion cannot be deleted.
  _lclose(x);
  EXPECT_EQ(OpenFile("C:\\WINDOWS\\custom1.xlt", &miss, OF_DELETE), 1);
  EXPECT_FALSE(HostExists("WINDOWS/Custom1.xlt"));
  // A path too long for the record.
  std::string longName = "C:\\" + std::string(130, 'n');
  EXPECT_EQ(OpenFile(longName.c_str(), &miss, OF_CREATE), HFILE_ERROR);
}

// With _lwrite a length of zero sets the end of the file at the current position: six bytes
// written, a seek to 2, and "ab" remains.
TEST_F(FilesTest, LcreatAndLwriteZeroTruncates) {
  HFILE f = _lcreat("C:\\l.bin", 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 6u);
  EXPECT_EQ(_llseek(f, 2, FILE_BEGIN), 2);
  EXPECT_EQ(_lwrite(f, "", 0), 0u);
  EXPECT_EQ(_llseek(f, -1, FILE_BEGIN), HFILE_ERROR);
  _lclose(f);
  EXPECT_EQ(ReadHostFile(HostPathOnC("l.bin")), "ab");
  // Attribute 1 is read-only. It binds later opens, which is why the _lopen for writing below is
  // denied.
  HFILE ro = _lcreat("C:\\ro.bin", 1);
  ASSERT_NE(ro, HFILE_ERROR);
  EXPECT_EQ(_lwrite(ro, "ok", 2), 2u);  // the creating handle may write
  _lclose(ro);
  EXPECT_EQ(GetFileAttributesA("C:\\ro.bin") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(_lopen("C:\\ro.bin", OF_READWRITE), HFILE_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The steps form a chain: Src.txt is copied over Other.txt, then moved onto it, and the resulting
// file is renamed, protected and finally deleted.
TEST_F(FilesTest, DeleteMoveCopyErrors) {
  WriteHostFile(HostPathOnC("Src.txt"), "payload");
  WriteHostFile(HostPathOnC("Other.txt"), "other");
  EXPECT_FALSE(DeleteFileA("C:\\missing.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // TRUE means fail if the target exists, and the target must keep its old contents.
  EXPECT_FALSE(CopyFileA("c:\\src.txt", "c:\\other.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadHostFile(HostPathOnC("Other.txt")), "other");
  EXPECT_TRUE(CopyFileA("c:\\src.txt", "c:\\other.txt", FALSE));
  EXPECT_EQ(ReadHostFile(HostPathOnC("Other.txt")), "payload");
  EXPECT_FALSE(CopyFileA("c:\\none.txt", "c:\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A plain move never replaces a target; that takes the flag used in the next call.
  EXPECT_FALSE(MoveFileA("c:\\src.txt", "c:\\OTHER.TXT"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExA("c:\\src.txt", "c:\\OTHER.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(HostExists("Src.txt"));
  // The replaced file takes the spelling given in the move, so the old name must not linger on the
  // host beside OTHER.TXT.
  EXPECT_FALSE(HostExists("Other.txt"));
  EXPECT_EQ(ReadHostFile(HostPathOnC("OTHER.TXT")), "payload");
  // A change of case only.
  EXPECT_TRUE(MoveFileA("c:\\other.txt", "c:\\Other.Txt"));
  EXPECT_EQ(ReadHostFile(HostPathOnC("Other.Txt")), "payload");
  // The flag is refused as a parameter error and the file stays, since the moves below still name
  // it as their source.
  EXPECT_FALSE(MoveFileExA("c:\\Other.txt", "c:\\y.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(MoveFileA("c:\\none.txt", "c:\\y.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileA("c:\\Other.txt", "c:\\nodir\\y.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Read-only files are neither deleted nor replaced.
  ASSERT_TRUE(SetFileAttributesA("c:\\other.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileA("c:\\other.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  WriteHostFile(HostPathOnC("n.txt"), "n");
  EXPECT_FALSE(CopyFileA("c:\\n.txt", "c:\\other.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The attribute has to be cleared before the last deletion can succeed.
  ASSERT_TRUE(SetFileAttributesA("c:\\other.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("c:\\other.txt"));
}

// A missing last part gives ERROR_FILE_NOT_FOUND, a missing folder before it ERROR_PATH_NOT_FOUND.
// The same distinction returns for creating directories below.
TEST_F(FilesTest, AttributesAndDirectories) {
  EXPECT_EQ(GetFileAttributesA("C:\\nothing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA("C:\\no\\thing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryA("C:\\Kb", nullptr));
  EXPECT_FALSE(CreateDirectoryA("c:\\KB", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA("C:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA("c:\\kb"), FILE_ATTRIBUTE_DIRECTORY);
  HANDLE h = Open("c:\\kb\\f.cab", GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY);
  CloseHandle(h);
  // The archive bit was not asked for; creating the file adds it to the requested attributes.
  EXPECT_EQ(GetFileAttributesA("c:\\kb\\F.CAB"), FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ARCHIVE);
  // Setting replaces the whole set: the temporary and archive bits are gone afterwards.
  ASSERT_TRUE(SetFileAttributesA("c:\\kb\\f.cab", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA("c:\\kb\\f.cab"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  // NORMAL stands for no other attribute. It also removes the read-only bit, without which the
  // deletion below would be denied.
  ASSERT_TRUE(SetFileAttributesA("c:\\kb\\f.cab", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("c:\\kb\\f.cab"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(RemoveDirectoryA("c:\\kb"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // The name exists but is a file, which is a different error from a missing directory.
  EXPECT_FALSE(RemoveDirectoryA("c:\\kb\\f.cab"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  ASSERT_TRUE(DeleteFileA("c:\\kb\\f.cab"));
  EXPECT_TRUE(RemoveDirectoryA("c:\\KB"));
  EXPECT_FALSE(RemoveDirectoryA("c:\\KB"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, TempFileNames) {
  char name[MAX_PATH];
  // With 0 as the number the call picks one itself, returns it and creates the file. Only the
  // first three letters of the prefix are used, so CXInstall becomes CXI.
  UINT n = GetTempFileNameA("C:\\WINDOWS\\TEMP", "CXInstall", 0, name);
  ASSERT_NE(n, 0u);
  char want[MAX_PATH];
  wsprintfA(want, "C:\\WINDOWS\\TEMP\\CXI%X.TMP", n);
  EXPECT_STREQ(name, want);
  // Also proves that the file exists: INVALID_FILE_ATTRIBUTES has all bits set and would fail this
  // check.
  EXPECT_EQ(GetFileAttributesA(name) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A trailing backslash on the folder is accepted.
  UINT m = GetTempFileNameA("C:\\WINDOWS\\TEMP\\", "fdi", 0, name);
  EXPECT_NE(m, n);
  // A number given by the caller is cut to 16 bits, 0x1ABCD to 0xABCD, and is used without looking
  // for a free name.
  EXPECT_EQ(GetTempFileNameA("C:\\WINDOWS\\TEMP", "fdi", 0x1ABCD, name), 0xABCDu);
  EXPECT_STREQ(name, "C:\\WINDOWS\\TEMP\\fdiABCD.TMP");
  EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);  // only formed
  EXPECT_EQ(GetTempFileNameA("C:\\nowhere", "x", 0, name), 0u);
}

// Returns the names in the order the search gives them. The result is empty both for no match and
// for a missing folder, so callers that care about the difference call FindFirstFileA themselves.
std::vector<std::string> FindAll(const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileA has already filled in the first entry, so it is stored before FindNextFileA is
  // asked.
  do names.push_back(d.cFileName);
  while (FindNextFileA(h, &d));
  // Checked before FindClose, which could change the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

// Whole vectors are compared, so the order counts too: "." and ".." first, then the names sorted
// without regard to case.
TEST_F(FilesTest, FindWildcardsTable) {
  for (const char* f : {"QRN1.DLL", "qrn22.dll", "readme", "Setup.ini", "a.b.c", "FILE.TXT", "FILE1.TXT", "x.txt.bak"})
    WriteHostFile(HostPathOnC(std::string("Pkg/") + f), "z");
  struct Case {
    const char* pattern;
    std::vector<std::string> want;
  } cases[] = {
      {"C:\\pkg\\*.*", {".", "..", "a.b.c", "FILE.TXT", "FILE1.TXT", "QRN1.DLL", "qrn22.dll", "readme", "Setup.ini", "x.txt.bak"}},
      {"C:\\pkg\\*", {".", "..", "a.b.c", "FILE.TXT", "FILE1.TXT", "QRN1.DLL", "qrn22.dll", "readme", "Setup.ini", "x.txt.bak"}},
      {"C:\\pkg\\qrn*", {"QRN1.DLL", "qrn22.dll"}},
      {"C:\\pkg\\QRN?.dll", {"QRN1.DLL"}},
      {"C:\\pkg\\*.DLL", {"QRN1.DLL", "qrn22.dll"}},
      {"C:\\pkg\\*.", {".", "..", "readme"}},
      {"C:\\pkg\\file?.txt", {"FILE.TXT", "FILE1.TXT"}},
      {"C:\\pkg\\*.txt", {"FILE.TXT", "FILE1.TXT"}},
      {"C:\\pkg\\setup.INI", {"Setup.ini"}},
      {"C:\\pkg\\*.c", {"a.b.c"}},
      {"C:\\pkg\\????????", {"readme"}}, {"C:\\pkg\\????????.???", {".", "FILE.TXT", "FILE1.TXT", "QRN1.DLL", "qrn22.dll", "readme", "Setup.ini"}},
      {"C:\\pkg\\nothing*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAll(c.pattern), c.want) << c.pattern;
  // No match and no folder.
  WIN32_FIND_DATAA d;
  EXPECT_EQ(FindFirstFileA("C:\\pkg\\*.zip", &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA("C:\\nodir\\*.*", &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The drive root has no "." and "..".
  std::vector<std::string> root = FindAll("C:\\*.*");
  EXPECT_EQ(std::count(root.begin(), root.end(), "."), 0);
  // The folder is listed as Pkg, the spelling on the host, although the patterns above wrote pkg.
  EXPECT_EQ(std::count(root.begin(), root.end(), "Pkg"), 1);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, FindDataRecord) {
  WriteHostFile(HostPathOnC("d/Big.bin"), std::string(1000, 'b'));
  CreateDirectoryA("C:\\d\\Sub", nullptr);
  WIN32_FIND_DATAA d;
  // The fill pattern ensures that the zero size half and the empty alternate name below were
  // really written.
  memset(&d, 0x77, sizeof d);
  HANDLE h = FindFirstFileA("C:\\D\\big.BIN", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The stored spelling is returned, not the one used in the pattern.
  EXPECT_STREQ(d.cFileName, "Big.bin");
  EXPECT_EQ(d.nFileSizeLow, 1000u);
  EXPECT_EQ(d.nFileSizeHigh, 0u);
  EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(d.cAlternateFileName[0], 0);
  // 1601-based 100 ns ticks: after 2020 (0x01D5C0..).
  EXPECT_GT(d.ftLastWriteTime.dwHighDateTime, 0x01D5C000u);
  FindClose(h);
  // Only Sub begins with s, so the first result is already the directory.
  h = FindFirstFileA("C:\\d\\s*", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

// Tests the matching rules without a drive, including names the table above lacks, such as an
// empty one. A ? takes at most one character: a?.txt accepts ab.txt but not abc.txt. The bytes C9
// and E9 count as one letter in two cases, so case folding reaches beyond ASCII.
TEST_F(FilesTest, MatchFileNameDirectly) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "noext", true},  {"*.", "noext", true},   {"*.", "a.b", false},    {"?", "ab", false},
      {"a?", "a", true},       {"a??.txt", "a.txt", true}, {"a?.txt", "ab.txt", true}, {"a?.txt", "abc.txt", false},
      {"*", "", true},         {"*.txt", ".txt", true}, {"*A*", "xaz", true},    {"\xC9*", "\xE9t\xE9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::MatchFileName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
