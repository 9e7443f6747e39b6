/* bench_minimal_client HOST PORT QUERY
 *
 * The least a WHOIS lookup can do: connect, send the query line, read the
 * answer until the server closes, write it to standard output. Linked
 * statically, so that its time is the limit for one exchange of a whole
 * process on this machine. HOST is a dotted IPv4 address. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  struct sockaddr_in server;
  memset(&server, 0, sizeof server);
  server.sin_family = AF_INET;
  server.sin_port = htons((unsigned short)atoi(argv[2]));
  if (inet_pton(AF_INET, argv[1], &server.sin_addr) != 1) return 2;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&server, sizeof server) != 0) return 1;
  char buffer[8192];
  size_t length = strlen(argv[3]);
  if (length > sizeof buffer - 2) return 2;
  memcpy(buffer, argv[3], length);
  memcpy(buffer + length, "\r\n", 2);
  if (send(fd, buffer, length + 2, 0) != (ssize_t)(length + 2)) return 1;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) return 1;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(1, buffer + done, (size_t)(n - done));
      if (w <= 0) return 1;
      done += w;
    }
  }
  close(fd);
  return 0;
}
