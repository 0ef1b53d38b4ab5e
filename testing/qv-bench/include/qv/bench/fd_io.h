/* File: qv/bench/fd_io.h
 *
 * Whole reads and writes on a descriptor, and the address of a socket file,
 * for the benchmarks' plain C anchors (an echo server, a minimal relay, a
 * pipe client), which stand for the simplest program that does the same
 * work and so use nothing of ours but this.
 *
 *   struct sockaddr_un addr;
 *   if (qv_socket_address(path, &addr) != 0) return 2;
 *   unsigned char header[4];
 *   if (qv_read_exact(fd, header, sizeof header) != 0) return 1;
 */
#ifndef QV_BENCH_FD_IO_H
#define QV_BENCH_FD_IO_H

#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

/* 0 once all n bytes are read; -1 on an error or an end before them. */
static inline int qv_read_exact(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r <= 0) return -1;
    p += r;
    n -= (size_t)r;
  }
  return 0;
}

/* 0 once all n bytes are written; -1 on an error. */
static inline int qv_write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

/* The address of the socket file `path`: 0 once `addr` holds it; -1 when it
 * cannot. A path longer than an address holds (a long TMPDIR) is reached
 * from its folder, which becomes the working folder of the process. */
static inline int qv_socket_address(const char* path, struct sockaddr_un* addr) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const char* name = path;
  if (strlen(path) >= sizeof addr->sun_path) {
    const char* slash = strrchr(path, '/');
    if (slash == NULL || slash == path) return -1;
    char folder[4096];
    const size_t n = (size_t)(slash - path);
    if (n >= sizeof folder) return -1;
    memcpy(folder, path, n);
    folder[n] = '\0';
    if (chdir(folder) != 0) return -1;
    name = slash + 1;
  }
  if (strlen(name) >= sizeof addr->sun_path) return -1;
  strcpy(addr->sun_path, name);
  return 0;
}

#endif
