/* quibtrak_floor NODE COUNT REPORT_BYTES: the floor quibtrak is measured
 * against in bench/run.sh. Plain C, linked statically, it makes only the
 * reads and writes a run of `quibtrak NODE COUNT` makes, of the same sizes
 * and in the same order, and nothing else: no name is mapped or looked up,
 * no file is checked, swapped into place or locked, and no row is
 * formatted (the rows' bytes are the leading bytes of each block of records
 * read, copied once). What quibtrak costs beyond it is its own work.
 *
 * Reads: SYSTEM "Config.NODE" (one 10,000-byte record: DataPath, NodeCount);
 * the last COUNT records of DataPath "lastcall.dat" in blocks of 385 from
 * its end; "quibtrak.hdr" in the current directory; the local time zone;
 * each node's DataPath "bbsN.dat" (one 350-byte record). Writes: the
 * console's lines (the banner in one write) on standard output, and
 * "quibtrak.pcb" in the current directory, REPORT_BYTES long (the size of
 * quibtrak's own report for the same run, which bench/run.sh measures
 * first), in the pieces quibtrak writes it in: the header, titles and rule
 * with the rows when they fit in 64 KiB, else apart from the rows, then the
 * totals box and closing line, and the file cut there.
 *
 * Not a test and not shipped: a bench program. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum {
  kRecord = 170,                   /* a caller record */
  kBlockRecords = 65536 / kRecord, /* records read at once */
  kConfigRecord = 10000,
  kDataPathOffset = 174,
  kNodeCountOffset = 1539,
  kStatsRecord = 350,
  kTitlesAndRule = 84 + 89, /* the two lines after the header, CR LF ended */
  kTotals = 411,            /* the totals box and the closing line */
  kWriteBlock = 65536,
  kRowRoom = 160
};

static unsigned char config[kConfigRecord];
static unsigned char block[kBlockRecords * kRecord];
static unsigned char header[65536];
static unsigned char stats[kStatsRecord];
static char console[81 * 8];
static char text[kWriteBlock + 512];
static char* rows;

/* Ends the floor with a word on standard error. */
static void Die(const char* what) {
  perror(what);
  exit(1);
}

/* Reads exactly count bytes of fd into into. */
static void ReadAll(int fd, void* into, size_t count, const char* what) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = read(fd, (char*)into + done, count - done);
    if (got <= 0) Die(what);
    done += (size_t)got;
  }
}

/* Writes all count bytes at bytes to fd. */
static void WriteAll(int fd, const void* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t put = write(fd, (const char*)bytes + done, count - done);
    if (put <= 0) Die("write");
    done += (size_t)put;
  }
}

/* The host name of DOS-style name: backslashes turned into slashes. */
static void HostName(char* name) {
  for (; *name != '\0'; ++name) {
    if (*name == '\\') *name = '/';
  }
}

/* A block of bytes of memory taken as quibtrak takes a large one: mapped
 * on a 2 MiB boundary, with transparent huge pages asked for. */
static char* MapBlock(size_t bytes) {
  const size_t huge = (size_t)2 << 20;
  const size_t mapped = (bytes + huge - 1) & ~(huge - 1);
  char* raw = mmap(NULL, mapped + huge, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) Die("mmap");
  const size_t head = (huge - (uintptr_t)raw % huge) % huge;
  if (head > 0) munmap(raw, head);
  munmap(raw + head + mapped, huge - head);
  madvise(raw + head, mapped, MADV_HUGEPAGE);
  return raw + head;
}

/* Opens path read-write, as quibtrak opens the BBS's files. */
static int OpenBbsFile(const char* path) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Die(path);
  return fd;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: quibtrak_floor NODE COUNT REPORT_BYTES\n");
    return 2;
  }
  const long count = atol(argv[2]);
  const long report_bytes = atol(argv[3]);
  const char* system = getenv("SYSTEM");
  if (system == NULL) Die("SYSTEM");
  memset(console, '-', sizeof console);
  WriteAll(1, console, sizeof console);

  char path[4096];
  snprintf(path, sizeof path, "%sConfig.%s", system, argv[1]);
  int fd = OpenBbsFile(path);
  ReadAll(fd, config, sizeof config, path);
  close(fd);
  char data_path[256];
  memcpy(data_path, config + kDataPathOffset + 1, config[kDataPathOffset]);
  data_path[config[kDataPathOffset]] = '\0';
  HostName(data_path);
  const unsigned nodes = config[kNodeCountOffset];

  snprintf(path, sizeof path, "%slastcall.dat", data_path);
  fd = OpenBbsFile(path);
  struct stat info;
  if (fstat(fd, &info) != 0) Die(path);
  WriteAll(1, console, 26);
  long end = (long)(info.st_size / kRecord);
  const long first = count < end ? end - count : 0;
  const long selected = end - first;
  const long row_bytes = report_bytes - kTitlesAndRule - kTotals;
  /* The rows, a share of each block's bytes: the report's row bytes over
   * the records read. */
  const size_t rows_room = (size_t)(row_bytes > 0 ? row_bytes : 1) + kRowRoom;
  if (rows_room < ((size_t)1 << 20)) {
    rows = malloc(rows_room);
    if (rows == NULL) Die("malloc");
  } else {
    rows = MapBlock(rows_room);
  }
  long made = 0;
  while (end > first) {
    const long n = end - first < kBlockRecords ? end - first : kBlockRecords;
    end -= n;
    if (lseek(fd, (off_t)end * kRecord, SEEK_SET) < 0) Die("lseek");
    ReadAll(fd, block, (size_t)n * kRecord, path);
    const long share = row_bytes * (selected - end + first) / selected - made;
    if (share > 0) memcpy(rows + made, block, (size_t)share);
    made += share > 0 ? share : 0;
  }
  close(fd);

  /* The report: created over the one before, written, cut at its end. */
  const int report = open("quibtrak.pcb", O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (report < 0) Die("quibtrak.pcb");
  fd = open("quibtrak.hdr", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  size_t header_bytes = 0;
  if (fd >= 0) {
    WriteAll(1, console, 33);
    for (;;) {
      const ssize_t got = read(fd, header + header_bytes, sizeof header - header_bytes);
      if (got <= 0) break;
      header_bytes += (size_t)got;
    }
    close(fd);
  } else {
    WriteAll(1, console, 64);
  }
  const long rows_only = row_bytes - (long)header_bytes;
  size_t pending = header_bytes + kTitlesAndRule;
  memcpy(text, header, header_bytes);
  if (rows_only > 0 && pending + (size_t)rows_only + kRowRoom - 80 <= kWriteBlock) {
    memcpy(text + pending, rows, (size_t)rows_only);
    pending += (size_t)rows_only;
    WriteAll(report, text, pending);
  } else {
    WriteAll(report, text, pending);
    if (rows_only > 0) WriteAll(report, rows, (size_t)rows_only);
  }

  WriteAll(1, console, 21);
  const time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  for (unsigned n = 1; n <= nodes; ++n) {
    snprintf(path, sizeof path, "%sbbs%u.dat", data_path, n);
    fd = OpenBbsFile(path);
    ReadAll(fd, stats, sizeof stats, path);
    close(fd);
  }
  WriteAll(1, console, 4);
  WriteAll(report, text, kTotals);
  const off_t at = lseek(report, 0, SEEK_CUR);
  if (at < 0 || ftruncate(report, at) != 0) Die("ftruncate");
  close(report);
  return 0;
}
