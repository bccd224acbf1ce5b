// The cabinet decompression interface over libmspack. libmspack reads the cabinets and
// decompresses the folders (stored, MSZIP, Quantum, LZX); this file only routes its system
// calls to the caller's callbacks and turns its walk over a cabinet set into notifications.
#include "fdi.h"

#include <mspack.h>

#include <climits>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace {

// How often fdintNEXT_CABINET is asked again for one successor that cannot be opened,
// before the copy gives up on a caller that keeps answering "go on".
constexpr int kNextCabinetAttempts = 8;
// Successors followed at most in one set.
constexpr int kMaxCabinets = 1000;

// The name given to libmspack for an extracted file: its open is served with the handle
// that the caller returned for fdintCOPY_FILE.
const char kOutputName[] = "<fdi output>";

struct Context;

struct Stream {
  Context* ctx;
  INT_PTR hf;
  bool output;
};

struct Context {
  mspack_system sys;
  PFNALLOC alloc;
  PFNFREE free;
  PFNOPEN open;
  PFNREAD read;
  PFNWRITE write;
  PFNCLOSE close;
  PFNSEEK seek;
  PERF erf;
  mscab_decompressor* cabd;
  INT_PTR pendingOutput;
};

// libmspack hands its decompressors copies of the system structure, so a system pointer
// does not lead back to the context: the context at work is kept per thread for the
// duration of each FDI call.
thread_local Context* tContext = nullptr;

class Working {
 public:
  explicit Working(Context* ctx) : saved_(tContext) { tContext = ctx; }
  ~Working() { tContext = saved_; }

 private:
  Context* saved_;
};

mspack_file* SysOpen(mspack_system*, const char* filename, int mode) {
  Context* ctx = tContext;
  if (!ctx) return nullptr;
  INT_PTR hf;
  bool output = false;
  if (mode == MSPACK_SYS_OPEN_WRITE && filename == kOutputName) {
    hf = ctx->pendingOutput;
    output = true;
  } else if (mode == MSPACK_SYS_OPEN_READ) {
    hf = ctx->open(const_cast<char*>(filename), _O_RDONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (hf == -1) return nullptr;
  } else {
    return nullptr;
  }
  void* block = ctx->alloc(sizeof(Stream));
  if (!block) {
    if (!output) ctx->close(hf);
    return nullptr;
  }
  Stream* s = new (block) Stream{ctx, hf, output};
  return reinterpret_cast<mspack_file*>(s);
}

void SysClose(mspack_file* file) {
  Stream* s = reinterpret_cast<Stream*>(file);
  if (!s) return;
  Context* ctx = s->ctx;
  // An extracted file's handle goes back to the caller with fdintCLOSE_FILE_INFO.
  if (!s->output) ctx->close(s->hf);
  ctx->free(s);
}

// libmspack asks for more than is left near the end of a cabinet (it reads names in pieces
// of 256 bytes) and takes a short count for an answer; a read callback may answer -1 for
// anything short of the count. Such a read is taken again byte by byte from where it began.
int SysRead(mspack_file* file, void* buffer, int bytes) {
  Stream* s = reinterpret_cast<Stream*>(file);
  if (!s || bytes < 0) return -1;
  if (bytes == 0) return 0;
  LONG start = s->ctx->seek(s->hf, 0, 1);
  UINT got = s->ctx->read(s->hf, buffer, static_cast<UINT>(bytes));
  if (got != static_cast<UINT>(-1) && got <= static_cast<UINT>(bytes)) return static_cast<int>(got);
  if (start == -1 || s->ctx->seek(s->hf, start, 0) == -1) return -1;
  BYTE* out = static_cast<BYTE*>(buffer);
  int n = 0;
  while (n < bytes && s->ctx->read(s->hf, out + n, 1) == 1) ++n;
  return n;
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
  Stream* s = reinterpret_cast<Stream*>(file);
  if (!s || bytes < 0) return -1;
  if (bytes == 0) return 0;
  UINT put = s->ctx->write(s->hf, buffer, static_cast<UINT>(bytes));
  if (put != static_cast<UINT>(bytes)) return -1;
  return bytes;
}

int SysSeek(mspack_file* file, off_t offset, int mode) {
  Stream* s = reinterpret_cast<Stream*>(file);
  if (!s) return 1;
  if (offset > LONG_MAX || offset < LONG_MIN) return 1;
  int origin;
  switch (mode) {
    case MSPACK_SYS_SEEK_START: origin = 0; break;
    case MSPACK_SYS_SEEK_CUR: origin = 1; break;
    case MSPACK_SYS_SEEK_END: origin = 2; break;
    default: return 1;
  }
  return s->ctx->seek(s->hf, static_cast<LONG>(offset), origin) == -1 ? 1 : 0;
}

off_t SysTell(mspack_file* file) {
  Stream* s = reinterpret_cast<Stream*>(file);
  if (!s) return -1;
  return s->ctx->seek(s->hf, 0, 1);
}

void SysMessage(mspack_file*, const char*, ...) {}

void* SysAlloc(mspack_system*, size_t bytes) {
  if (!tContext || bytes > ULONG_MAX) return nullptr;
  return tContext->alloc(static_cast<ULONG>(bytes));
}

void SysFree(void* ptr) {
  if (ptr && tContext) tContext->free(ptr);
}

void SysCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

void SetError(PERF erf, FDIERROR oper, int type = 0) {
  if (!erf) return;
  erf->erfOper = oper;
  erf->erfType = type;
  erf->fError = oper != FDIERROR_NONE;
}

FDIERROR FromMspack(int err) {
  switch (err) {
    case MSPACK_ERR_OK: return FDIERROR_NONE;
    case MSPACK_ERR_OPEN: return FDIERROR_CABINET_NOT_FOUND;
    case MSPACK_ERR_SIGNATURE: return FDIERROR_NOT_A_CABINET;
    case MSPACK_ERR_NOMEMORY: return FDIERROR_ALLOC_FAIL;
    case MSPACK_ERR_WRITE: return FDIERROR_TARGET_FILE;
    default: return FDIERROR_CORRUPT_CABINET;
  }
}

USHORT DosDate(const mscabd_file* f) {
  int y = f->date_y < 1980 ? 0 : f->date_y - 1980;
  return static_cast<USHORT>(((y & 0x7F) << 9) | ((f->date_m & 0x0F) << 5) | (f->date_d & 0x1F));
}

USHORT DosTime(const mscabd_file* f) {
  return static_cast<USHORT>(((f->time_h & 0x1F) << 11) | ((f->time_m & 0x3F) << 5) | ((f->time_s / 2) & 0x1F));
}

USHORT FolderIndex(const mscabd_cabinet* cab, const mscabd_folder* folder) {
  USHORT i = 0;
  for (const mscabd_folder* f = cab->folders; f; f = f->next, ++i)
    if (f == folder) return i;
  return 0;
}

// Copies text into a fixed buffer, cut at its size.
void CopyBounded(char* dst, size_t size, const char* src) {
  if (!src) src = "";
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

class Copy {
 public:
  Copy(Context* ctx, PFNFDINOTIFY notify, void* user) : ctx_(ctx), notify_(notify), user_(user) {}

  ~Copy() {
    // Closing the first cabinet closes every one appended to it.
    if (!opened_.empty()) ctx_->cabd->close(ctx_->cabd, opened_.front());
  }

  BOOL Run(const char* name, const char* path) {
    CopyBounded(path_, sizeof(path_), path);
    mscabd_cabinet* cab = ctx_->cabd->open(ctx_->cabd, KeepName(std::string(path_) + (name ? name : "")));
    if (!cab) return Fail(FromMspack(ctx_->cabd->last_error(ctx_->cabd)));
    opened_.push_back(cab);
    if (!CabinetInfo(cab)) return FALSE;
    if (!FollowSet()) return FALSE;
    return CopyFiles();
  }

 private:
  BOOL Fail(FDIERROR oper, int type = 0) {
    SetError(ctx_->erf, oper, type);
    return FALSE;
  }

  // libmspack keeps the name it opened a cabinet by (it opens it again to extract).
  const char* KeepName(std::string name) {
    names_.push_back(std::move(name));
    return names_.back().c_str();
  }

  FDINOTIFICATION Blank() {
    FDINOTIFICATION n;
    std::memset(&n, 0, sizeof(n));
    n.pv = user_;
    n.psz1 = empty_;
    n.psz2 = empty_;
    n.psz3 = empty_;
    return n;
  }

  bool CabinetInfo(mscabd_cabinet* cab) {
    FDINOTIFICATION n = Blank();
    CopyBounded(next_, sizeof(next_), cab->nextname);
    CopyBounded(disk_, sizeof(disk_), cab->nextinfo);
    n.psz1 = next_;
    n.psz2 = disk_;
    n.psz3 = path_;
    n.setID = cab->set_id;
    n.iCabinet = cab->set_index;
    if (notify_(fdintCABINET_INFO, &n) == -1) {
      Fail(FDIERROR_USER_ABORT);
      return false;
    }
    return true;
  }

  // Opens and appends each successor the last cabinet names.
  bool FollowSet() {
    mscabd_cabinet* last = opened_.back();
    int count = 1;
    while (last->nextname && last->nextname[0]) {
      if (++count > kMaxCabinets) {
        Fail(FDIERROR_WRONG_CABINET);
        return false;
      }
      FDIERROR why = FDIERROR_NONE;
      mscabd_cabinet* next = nullptr;
      for (int attempt = 0; !next; ++attempt) {
        if (attempt == kNextCabinetAttempts) {
          Fail(why);
          return false;
        }
        FDINOTIFICATION n = Blank();
        CopyBounded(next_, sizeof(next_), last->nextname);
        CopyBounded(disk_, sizeof(disk_), last->nextinfo);
        n.psz1 = next_;
        n.psz2 = disk_;
        n.psz3 = path_;  // the callee may change it
        n.setID = last->set_id;
        n.iCabinet = static_cast<USHORT>(last->set_index + 1);
        n.fdie = why;
        if (notify_(fdintNEXT_CABINET, &n) == -1) {
          Fail(FDIERROR_USER_ABORT);
          return false;
        }
        path_[sizeof(path_) - 1] = '\0';
        next = ctx_->cabd->open(ctx_->cabd, KeepName(std::string(path_) + last->nextname));
        if (!next) {
          why = FromMspack(ctx_->cabd->last_error(ctx_->cabd));
          if (why == FDIERROR_CORRUPT_CABINET || why == FDIERROR_NOT_A_CABINET) {
            Fail(why);
            return false;
          }
          continue;
        }
        // One set, in order: anything else is the wrong cabinet.
        if (next->set_id != last->set_id || next->set_index != last->set_index + 1 ||
            ctx_->cabd->append(ctx_->cabd, last, next) != MSPACK_ERR_OK) {
          ctx_->cabd->close(ctx_->cabd, next);
          next = nullptr;
          why = FDIERROR_WRONG_CABINET;
        }
      }
      if (!CabinetInfo(next)) return false;
      last = next;
    }
    return true;
  }

  BOOL CopyFiles() {
    mscabd_cabinet* first = opened_.front();
    for (mscabd_file* f = first->files; f; f = f->next) {
      FDINOTIFICATION n = Blank();
      n.cb = static_cast<LONG>(f->length);
      n.psz1 = f->filename;
      n.date = DosDate(f);
      n.time = DosTime(f);
      n.attribs = static_cast<USHORT>(f->attribs);
      n.iFolder = FolderIndex(first, f->folder);
      INT_PTR hf = notify_(fdintCOPY_FILE, &n);
      if (hf == -1) return Fail(FDIERROR_USER_ABORT);
      if (hf == 0) continue;
      ctx_->pendingOutput = hf;
      int err = ctx_->cabd->extract(ctx_->cabd, f, kOutputName);
      if (err != MSPACK_ERR_OK) {
        ctx_->close(hf);
        return Fail(FromMspack(err), err);
      }
      FDINOTIFICATION c = Blank();
      c.psz1 = f->filename;
      c.hf = hf;
      c.date = n.date;
      c.time = n.time;
      c.attribs = n.attribs;
      c.iFolder = n.iFolder;
      if (notify_(fdintCLOSE_FILE_INFO, &c) == 0) return Fail(FDIERROR_USER_ABORT);
    }
    SetError(ctx_->erf, FDIERROR_NONE);
    return TRUE;
  }

  Context* ctx_;
  PFNFDINOTIFY notify_;
  void* user_;
  std::vector<mscabd_cabinet*> opened_;
  std::deque<std::string> names_;
  char path_[CB_MAX_CAB_PATH] = {};
  char next_[CB_MAX_CABINET_NAME] = {};
  char disk_[CB_MAX_CABINET_NAME] = {};
  char empty_[1] = {};
};

}  // namespace

EXTERN_C HFDI DIAMONDAPI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
                                   PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf) {
  (void)cpuType;
  if (!pfnalloc || !pfnfree || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek) {
    SetError(perf, FDIERROR_ALLOC_FAIL);
    return nullptr;
  }
  int selftest;
  MSPACK_SYS_SELFTEST(selftest);
  if (selftest != MSPACK_ERR_OK) {
    SetError(perf, FDIERROR_MDI_FAIL, selftest);
    return nullptr;
  }
  void* block = pfnalloc(sizeof(Context));
  if (!block) {
    SetError(perf, FDIERROR_ALLOC_FAIL);
    return nullptr;
  }
  Context* ctx = new (block) Context{};
  ctx->sys.open = SysOpen;
  ctx->sys.close = SysClose;
  ctx->sys.read = SysRead;
  ctx->sys.write = SysWrite;
  ctx->sys.seek = SysSeek;
  ctx->sys.tell = SysTell;
  ctx->sys.message = SysMessage;
  ctx->sys.alloc = SysAlloc;
  ctx->sys.free = SysFree;
  ctx->sys.copy = SysCopy;
  ctx->alloc = pfnalloc;
  ctx->free = pfnfree;
  ctx->open = pfnopen;
  ctx->read = pfnread;
  ctx->write = pfnwrite;
  ctx->close = pfnclose;
  ctx->seek = pfnseek;
  ctx->erf = perf;
  {
    Working working(ctx);
    ctx->cabd = mspack_create_cab_decompressor(&ctx->sys);
  }
  if (!ctx->cabd) {
    pfnfree(ctx);
    SetError(perf, FDIERROR_ALLOC_FAIL);
    return nullptr;
  }
  SetError(perf, FDIERROR_NONE);
  return ctx;
}

EXTERN_C BOOL DIAMONDAPI FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin,
                                 PFNFDIDECRYPT pfnfdid, void* pvUser) {
  (void)flags;
  (void)pfnfdid;
  Context* ctx = static_cast<Context*>(hfdi);
  if (!ctx) return FALSE;
  if (!pfnfdin || !pszCabinet) {
    SetError(ctx->erf, FDIERROR_CABINET_NOT_FOUND);
    return FALSE;
  }
  Working working(ctx);
  Copy copy(ctx, pfnfdin, pvUser);
  return copy.Run(pszCabinet, pszCabPath ? pszCabPath : "");
}

EXTERN_C BOOL DIAMONDAPI FDIDestroy(HFDI hfdi) {
  Context* ctx = static_cast<Context*>(hfdi);
  if (!ctx) return FALSE;
  {
    Working working(ctx);
    mspack_destroy_cab_decompressor(ctx->cabd);
  }
  PFNFREE free = ctx->free;
  ctx->~Context();
  free(ctx);
  return TRUE;
}
