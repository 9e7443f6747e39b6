/* The C interface, used from C: handle lifetime, options, results and a
 * lookup against a loopback WHOIS server that this test runs itself. */

#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stddef.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ardelink/ardelink.h"

/* Exercises the C interface case by case, with main running the cases in turn on one thread. A
   failed check adds to a shared counter and the case goes on, and main turns the counter into the
   exit code. Cases that need a registry start a loopback server on a second thread, point the
   registries at its port, look something up and stop the server. Only after that do they compare
   its final connection count. The reply buffer belongs to the case and has to outlive the server
   thread. */
static int failures = 0;

/* The do-while makes the macro one statement, so it can follow an if without braces. It doesn't
   leave the function, so code after a failed NULL check needs its own guard before using the
   pointer. Only the main thread uses it, as the counter has no lock. */
#define CHECK(condition)                                                     \
  do {                                                                       \
    if (!(condition)) {                                                      \
      fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__,       \
              #condition);                                                   \
      ++failures;                                                            \
    }                                                                        \
  } while (0)

/* Compares a returned string with the expected text and releases it. */
static void check_text(char *actual, const char *expected, int line) {
  /* NULL counts as a failure and is printed as "(null)". It still reaches the release call below,
     which accepts NULL. */
  if (actual == NULL || strcmp(actual, expected) != 0) {
    fprintf(stderr, "%s:%d: got \"%s\", want \"%s\"\n", __FILE__, line,
            actual == NULL ? "(null)" : actual, expected);
    ++failures;
  }
  ardelink_free_string(actual);
}
/* Passes on the caller's line, so a failure names the check and not the helper. The first argument
   is evaluated once, which matters because each getter call returns a string that has to be
   released. */
#define CHECK_TEXT(actual, expected) check_text((actual), (expected), __LINE__)

/* --- a loopback WHOIS server: answers every connection with one reply --- */

enum { kMaxConnections = 32, kQueryCapacity = 256, kPollMs = 3000 };

/* Shared between a case and its server thread. The case sets the reply and the descriptors before
   the thread starts, and the thread then writes the connection count and the first query. */
struct fake_server {
  int listen_fd;
  uint16_t port;
  /* Borrowed, not copied: the caller may free it only after stop_server has joined the thread. */
  const char *reply;
  size_t reply_size;
  /* A pipe whose only use is to wake the thread: stop_server writes to end 1 and serve polls end
     0. */
  int stop_fds[2];
  pthread_t thread;
  int connections;
  char first_query[kQueryCapacity];
};

/* Handles one connection from start to end: reads a query, records it, sends the whole reply and
   closes. */
static void serve_one(struct fake_server *server, int fd) {
  char query[kQueryCapacity];
  size_t used = 0;
  /* Read the query line, bounded in size and time. */
  while (used < sizeof query - 1) {
    struct pollfd p = {fd, POLLIN, 0};
    /* Each wait is limited to 3000 ms, so a client that connects and stays silent can't hold up
       the server for good. The reply is sent even then. */
    if (poll(&p, 1, kPollMs) <= 0) break;
    ssize_t n = recv(fd, query + used, sizeof query - 1 - used, 0);
    if (n <= 0) break;
    used += (size_t)n;
    /* TCP may deliver the line in pieces, so reading goes on until a line feed shows up anywhere
       in what has arrived. */
    if (memchr(query, '\n', used) != NULL) break;
  }
  /* The loop reads at most 255 of the 256 bytes, so there is room for the terminator. */
  query[used] = '\0';
  /* Copies used + 1 bytes to take the terminator along. The query and the count are both set
     before the reply goes out, so a lookup that got its answer comes after them. */
  if (server->connections == 0) memcpy(server->first_query, query, used + 1);
  ++server->connections;
  size_t sent = 0;
  while (sent < server->reply_size) {
    /* send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a connection the
       client has closed into an error return; SIGPIPE would otherwise end the whole test program. */
    ssize_t n = send(fd, server->reply + sent, server->reply_size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += (size_t)n;
  }
  /* WHOIS has no length field: closing the connection is what tells the client that the reply is
     complete. */
  close(fd);
}

/* The thread's body: waits for a connection or the stop byte, whichever comes first, and serves
   connections one after another. */
static void *serve(void *argument) {
  struct fake_server *server = argument;
  for (int i = 0; i < kMaxConnections; ++i) {
    struct pollfd p[2] = {{server->listen_fd, POLLIN, 0}, {server->stop_fds[0], POLLIN, 0}};
    /* Ends after 10 * 3000 ms without any event, or as soon as the stop byte is there, even if a
       connection is waiting too. */
    if (poll(p, 2, 10 * kPollMs) <= 0 || (p[1].revents & POLLIN)) break;
    int fd = accept(server->listen_fd, NULL, NULL);
    /* A failed accept uses up one of the 32 rounds, so repeated failures can't loop forever. */
    if (fd < 0) continue;
    serve_one(server, fd);
  }
  return NULL;
}

/* Returns 0 with the thread running, or -1. The struct must stay where it is until stop_server,
   because the thread works on it by address. */
static int start_server(struct fake_server *server, const char *reply, size_t reply_size) {
  /* Also sets the connection count to zero, which serve_one relies on to recognise the first
     query. */
  memset(server, 0, sizeof *server);
  server->reply = reply;
  server->reply_size = reply_size;
  server->listen_fd = socket(AF_INET, SOCK_STREAM, 0);
  if (server->listen_fd < 0) return -1;
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  /* Port 0 lets the system choose a free port, and getsockname then reads which one it was. The
     socket listens before the thread exists, so an early connection waits in the backlog instead
     of being refused. pipe comes last, so no pipe end is open when this branch fails. */
  if (bind(server->listen_fd, (struct sockaddr *)&address, sizeof address) != 0 ||
      listen(server->listen_fd, 8) != 0 ||
      getsockname(server->listen_fd, (struct sockaddr *)&address, &length) != 0 ||
      pipe(server->stop_fds) != 0) {
    close(server->listen_fd);
    return -1;
  }
  server->port = ntohs(address.sin_port);
  if (pthread_create(&server->thread, NULL, serve, server) != 0) return -1;
  return 0;
}

static void stop_server(struct fake_server *server) {
  (void)!write(server->stop_fds[1], "x", 1);
  /* The join comes before the closes, as the thread may still be polling these descriptors. It
     also makes the thread's last writes to the struct visible to the caller. */
  pthread_join(server->thread, NULL);
  close(server->stop_fds[0]);
  close(server->stop_fds[1]);
  close(server->listen_fd);
}

/* Returns a buffer the caller frees, or NULL if the file can't be opened or memory runs out. At
   most 65535 bytes are read. When the open fails, *size is left as it was, so callers start it at
   0. */
static char *read_file(const char *path, size_t *size) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) return NULL;
  char *bytes = malloc(1 << 16);
  *size = bytes == NULL ? 0 : fread(bytes, 1, (1 << 16) - 1, file);
  fclose(file);
  return bytes;
}

/* The length of the name table in all_registries_at and of every array passed to it. A new
   registry needs both changed. */
enum { kRegistries = 8 };

/* Every registry the chain may ask, all at 127.0.0.1:port. */
static void all_registries_at(ardelink_server_override overrides[kRegistries], uint16_t port) {
  /* Static, and the host is a literal, so the overrides may keep these pointers after the function
     returns. */
  static const char *const registries[kRegistries] = {"jpnic", "krnic",  "apnic", "arin",
                                                      "ripe",  "lacnic", "radb",  "afrinic"};
  for (size_t i = 0; i < kRegistries; ++i) {
    overrides[i].registry = registries[i];
    overrides[i].host = "127.0.0.1";
    overrides[i].port = port;
  }
}

/* A fresh folder for cache files, or NULL. */
static char *make_temp_folder(void) {
  /* An empty TMPDIR counts as unset, so the folder then goes under /tmp and not directly under the
     root. */
  const char *tmp = getenv("TMPDIR");
  char pattern[512];
  snprintf(pattern, sizeof pattern, "%s/ardelink-c.XXXXXX", tmp != NULL && tmp[0] != '\0' ? tmp : "/tmp");
  /* mkdtemp fills in the X characters and returns the local array itself, so the result is copied
     to the heap. The caller frees it. */
  char *made = mkdtemp(pattern);
  return made == NULL ? NULL : strdup(made);
}

/* rmdir removes only an empty folder, so a file that a new case creates has to be added to this
   list. The -wal and -shm files are SQLite's own companions of the database. Names that don't
   exist are passed over. */
static void remove_folder(const char *folder) {
  static const char *const names[] = {"answers.sqlite", "answers.sqlite-wal",
                                      "answers.sqlite-shm", "junk"};
  char path[600];
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    snprintf(path, sizeof path, "%s/%s", folder, names[i]);
    unlink(path);
  }
  rmdir(folder);
}

/* --- the cases --- */

static void new_object_has_empty_results(void) {
  /* Before any lookup the range is just its separator, with an empty start and an empty end around
     it. */
  ardelink_who *who = ardelink_create();
  CHECK(who != NULL);
  CHECK_TEXT(ardelink_get_Organization(who), "");
  CHECK_TEXT(ardelink_get_IPRange(who), " \xEF\xBD\x9E ");  /* " ～ " */
  CHECK_TEXT(ardelink_get_Country(who), "Unknown Country");
  CHECK_TEXT(ardelink_get_WhoisServer(who), "");
  CHECK_TEXT(ardelink_get_WhoisLogs(who), "");
  ardelink_destroy(who);
}

static void empty_address_asks_no_server(void) {
  ardelink_who *who = ardelink_create();
  /* Makes the line ends in the log show as "|", so the expected text below can end in "||". */
  ardelink_put_FeedChar(who, "|");
  CHECK_TEXT(ardelink_GetIPInfo(who, ""), "Request String Not found");
  CHECK_TEXT(ardelink_get_WhoisLogs(who),
             "************************* Whois Request Start IP-Address :  "
             "*************************||");
  /* NULL reads as the empty text. */
  CHECK_TEXT(ardelink_GetIPInfo(who, NULL), "Request String Not found");
  ardelink_destroy(who);
}

static void null_and_bad_arguments_are_refused(void) {
  ardelink_destroy(NULL);
  ardelink_free_string(NULL);
  CHECK(ardelink_GetIPInfo(NULL, "192.0.2.1") == NULL);
  CHECK(ardelink_get_Country(NULL) == NULL);
  CHECK(ardelink_Get_KRNIC(NULL) == ARDELINK_FALSE);
  CHECK(ardelink_Get_KRORG(NULL) == NULL);
  /* There is no result to compare: the call only has to return without touching the NULL handle. */
  ardelink_put_AllLog(NULL, ARDELINK_TRUE);

  /* Each of these breaks one rule: a name that is no registry, an empty host, and a NULL host. */
  const ardelink_server_override unknown = {"nic", "127.0.0.1", 43};
  const ardelink_server_override no_host = {"jpnic", "", 43};
  const ardelink_server_override null_host = {"jpnic", NULL, 43};
  CHECK(ardelink_create_with_servers(&unknown, 1) == NULL);
  CHECK(ardelink_create_with_servers(&no_host, 1) == NULL);
  CHECK(ardelink_create_with_servers(&null_host, 1) == NULL);
  CHECK(ardelink_create_with_servers(NULL, 1) == NULL);
  /* NULL with a count of 0 means no overrides and gives a usable object, while NULL with a count
     of 1 was refused just above. */
  ardelink_who *defaults = ardelink_create_with_servers(NULL, 0);
  CHECK(defaults != NULL);
  ardelink_destroy(defaults);
}

/* After a lookup of 192.41.192.1 that JPNIC answered with 192.41.192.0/24. */
/* The cache holds the one range that `who` found, and a NotFound. */
static void cache_care(ardelink_cache *cache, ardelink_who *who) {
  char *error = NULL;
  /* Stores the same lookup object a second time, under another address and status, both of which
     the caller supplies. */
  CHECK(ardelink_cache_store(cache, who, ARDELINK_FALSE, "10.1.2.3", "NotFound", &error) ==
        ARDELINK_CACHE_OK);
  ardelink_cache_stats *stats = NULL;
  CHECK(ardelink_cache_stats_get(cache, &stats, &error) == ARDELINK_CACHE_OK);
  CHECK(stats != NULL);
  if (stats != NULL) {
    /* The NotFound entry adds an answer but no network, hence 2 and 1. */
    CHECK(stats->answers == 2 && stats->networks == 1 && stats->file_bytes > 0);
    CHECK(stats->oldest > 1600000000 && stats->newest >= stats->oldest);
    CHECK(stats->status_count == 2);
    /* The entries are read only if the count is right, so a wrong count is reported and doesn't
       lead to a read past the array. */
    if (stats->status_count == 2) {
      CHECK(strcmp(stats->by_status[0].text, "NotFound") == 0 && stats->by_status[0].count == 1);
      CHECK(strcmp(stats->by_status[1].text, "OK") == 0 && stats->by_status[1].count == 1);
    }
    /* Both kept from `who`, whose server answered. */
    CHECK(stats->registry_count == 1 && stats->by_registry[0].count == 2);
  }
  ardelink_cache_stats_free(stats);
  ardelink_cache_stats_free(NULL);

  ardelink_cache_filter filter;
  ardelink_cache_filter_init(&filter);
  filter.range_first = "192.41.0.0";
  filter.range_last = "192.41.255.255";
  ardelink_cached_answer **answers = NULL;
  size_t count = 0;
  CHECK(ardelink_cache_list(cache, &filter, &answers, &count, &error) == ARDELINK_CACHE_OK);
  CHECK(count == 1 && answers != NULL);
  if (count == 1) {
    CHECK(strcmp(answers[0]->address, "192.41.192.1") == 0);
    /* A listing leaves the transcript empty, although this answer was stored with one: the earlier
       find returned it. */
    CHECK(strcmp(answers[0]->whois_logs, "") == 0);
  }
  ardelink_cached_answers_free(answers, count);
  filter.range_last = "not an address";
  CHECK(ardelink_cache_list(cache, &filter, &answers, &count, &error) ==
        ARDELINK_CACHE_BAD_ARGUMENT);
  /* The refused call may have left a message. It is released and the pointer cleared, so that
     later calls start without an old text. */
  ardelink_free_string(error);
  error = NULL;

  const char *not_found[] = {"NotFound"};
  /* Starting the filter afresh drops the address bounds set above, one of which is no address and
     would get this prune refused. */
  ardelink_cache_filter_init(&filter);
  filter.statuses = not_found;
  filter.status_count = 1;
  uint64_t dropped = 0;
  CHECK(ardelink_cache_prune(cache, &filter, &dropped, &error) == ARDELINK_CACHE_OK);
  CHECK(dropped == 1);
  /* A NULL filter is an error and doesn't mean "everything"; dropping all answers is the job of
     ardelink_cache_clear. */
  CHECK(ardelink_cache_prune(cache, NULL, &dropped, NULL) == ARDELINK_CACHE_BAD_ARGUMENT);
  CHECK(ardelink_cache_clear(cache, &dropped, &error) == ARDELINK_CACHE_OK);
  /* Two answers were stored and the prune took one, so one is left to clear. */
  CHECK(dropped == 1);
  ardelink_cached_answer *answer = NULL;
  CHECK(ardelink_cache_find_for(cache, who, "192.41.192.1", 3600, &answer, &error) ==
        ARDELINK_CACHE_MISS);
}

static void cache_keeps_the_lookup(ardelink_who *who) {
  char *folder = make_temp_folder();
  CHECK(folder != NULL);
  if (folder == NULL) return;
  char path[600];
  snprintf(path, sizeof path, "%s/answers.sqlite", folder);
  ardelink_cache *cache = NULL;
  char *error = NULL;
  CHECK(ardelink_cache_open(path, &cache, &error) == ARDELINK_CACHE_OK);
  CHECK(cache != NULL && error == NULL);
  CHECK(ardelink_cache_store(cache, who, ARDELINK_FALSE, "192.41.192.1", "OK", &error) ==
        ARDELINK_CACHE_OK);
  /* The caller's OrgJapan setting is back. */
  CHECK_TEXT(ardelink_get_Organization(who), "Japan Network Information Center");

  /* Kept for the loopback servers that answered: the production servers'
   * find misses it, the find for this lookup object's servers has it. */
  ardelink_cached_answer *answer = NULL;
  CHECK(ardelink_cache_find(cache, "192.41.192.77", 3600, &answer, &error) == ARDELINK_CACHE_MISS);
  CHECK(answer == NULL && error == NULL);
  CHECK(ardelink_cache_find_for(cache, who, "192.41.192.77", 3600, &answer, &error) ==
        ARDELINK_CACHE_OK);
  CHECK(answer != NULL);
  if (answer != NULL) {
    CHECK(strcmp(answer->address, "192.41.192.1") == 0);
    CHECK(strcmp(answer->status, "OK") == 0);
    CHECK(strcmp(answer->range_start, "192.41.192.0") == 0);
    CHECK(strcmp(answer->range_end, "192.41.192.255") == 0);
    CHECK(answer->range_first == 0xC029C000u && answer->range_last == 0xC029C0FFu);
    CHECK(strcmp(answer->organization_en, "Japan Network Information Center") == 0);
    /* Both languages are kept although the object shows only English now. The six bytes are the
       first two characters, at three UTF-8 bytes each. */
    CHECK(strncmp(answer->organization_jp, "\xE7\xA4\xBE\xE5\x9B\xA3", 6) == 0);
    CHECK(strcmp(answer->country_code, "JP") == 0);
    CHECK(strcmp(answer->country, "\xE6\x97\xA5\xE6\x9C\xAC (JP)") == 0);
    CHECK(strcmp(answer->whois_server, "127.0.0.1") == 0);
    CHECK(strstr(answer->whois_logs, "192.41.192.0") != NULL);
    CHECK(answer->answered_at > 1600000000);
  }
  ardelink_cached_answer_free(answer);
  /* Just outside the kept /24. The pointer still holds the address of the answer freed above, so
     the check after this shows that a miss sets it to NULL. */
  CHECK(ardelink_cache_find_for(cache, who, "192.41.193.1", 3600, &answer, &error) ==
        ARDELINK_CACHE_MISS);
  CHECK(answer == NULL && error == NULL);
  /* The error pointer may itself be NULL when the caller wants no message. */
  CHECK(ardelink_cache_find(cache, NULL, 3600, &answer, NULL) == ARDELINK_CACHE_BAD_ARGUMENT);
  CHECK(ardelink_cache_find_for(cache, NULL, "192.41.192.1", 3600, &answer, NULL) ==
        ARDELINK_CACHE_BAD_ARGUMENT);
  CHECK(ardelink_cache_find_for(NULL, who, "192.41.192.1", 3600, &answer, NULL) ==
        ARDELINK_CACHE_BAD_ARGUMENT);
  CHECK(ardelink_cache_store(cache, NULL, ARDELINK_TRUE, "1.2.3.4", "OK", NULL) ==
        ARDELINK_CACHE_BAD_ARGUMENT);
  /* Has to come after the finds above, since it ends by clearing the cache. */
  cache_care(cache, who);
  ardelink_cache_close(cache);
  ardelink_cache_close(NULL);

  /* A file that is no database: a clear error, no handle. */
  snprintf(path, sizeof path, "%s/junk", folder);
  FILE *junk = fopen(path, "wb");
  CHECK(junk != NULL);
  if (junk != NULL) {
    /* Writes 100 times 22 bytes. The file must have content, because SQLite takes an empty file
       for a new database. */
    for (int i = 0; i < 100; ++i) fputs("not a database at all ", junk);
    fclose(junk);
  }
  /* The handle variable still holds the closed cache here, so the NULL check that follows proves
     that a failed open overwrites it. */
  CHECK(ardelink_cache_open(path, &cache, &error) == ARDELINK_CACHE_DAMAGED);
  CHECK(cache == NULL);
  CHECK(error != NULL && strstr(error, "damaged or not a database") != NULL);
  ardelink_free_string(error);
  remove_folder(folder);
  free(folder);
}

/* A loopback server answering every connection with the file's bytes;
 * the bytes, to be freed after stop_server, or NULL (a failure counted). */
static char *serve_file(struct fake_server *server, const char *path) {
  size_t reply_size = 0;
  char *reply = read_file(path, &reply_size);
  CHECK(reply != NULL && reply_size > 0);
  if (reply == NULL) return NULL;
  /* On failure the buffer is freed here, so a caller that gets NULL has nothing to clean up. */
  if (start_server(server, reply, reply_size) != 0) {
    fprintf(stderr, "cannot start the loopback server: %s\n", strerror(errno));
    ++failures;
    free(reply);
    return NULL;
  }
  return reply;
}

static void lookup_answered_by_loopback_jpnic(void) {
  struct fake_server server;
  char *reply = serve_file(&server, ARDELINK_TEST_DATA_DIR
      "/real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin");
  if (reply == NULL) return;
  ardelink_server_override overrides[kRegistries];
  all_registries_at(overrides, server.port);
  ardelink_who *who = ardelink_create_with_servers(overrides, kRegistries);
  CHECK(who != NULL);

  CHECK_TEXT(ardelink_GetIPInfo(who, "192.41.192.1"), "OK");
  CHECK_TEXT(ardelink_get_WhoisServer(who), "127.0.0.1");
  CHECK_TEXT(ardelink_get_IPRange(who), "192.41.192.0 \xEF\xBD\x9E 192.41.192.255");
  CHECK_TEXT(ardelink_get_Country(who), "\xE6\x97\xA5\xE6\x9C\xAC (JP)");  /* 日本 (JP) */
  CHECK_TEXT(ardelink_get_Organization(who),
             "\xE7\xA4\xBE\xE5\x9B\xA3\xE6\xB3\x95\xE4\xBA\xBA "  /* 社団法人 */
             "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x83\x8D\xE3\x83\x83\xE3\x83\x88\xE3\x83\xAF"
             "\xE3\x83\xBC\xE3\x82\xAF\xE3\x82\xA4\xE3\x83\xB3\xE3\x83\x95\xE3\x82\xA9"
             "\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3\xE3\x82\xBB"
             "\xE3\x83\xB3\xE3\x82\xBF\xE3\x83\xBC");  /* 日本ネットワークインフォメーションセンター */
  /* The object starts out giving the Japanese name. Switching it off only changes what the getter
     shows and asks no server again, as the connection count at the end confirms. The cache case
     called below relies on this setting. */
  ardelink_put_OrgJapan(who, ARDELINK_FALSE);
  CHECK_TEXT(ardelink_get_Organization(who), "Japan Network Information Center");
  /* The chain ends with the first registry that gives a usable answer, so the others are not
     asked. */
  CHECK(ardelink_get_ExchangesMade(who) == 1);
  CHECK(ardelink_get_ExchangesAnswered(who) == 1);
  CHECK_TEXT(ardelink_get_FirstFailure(who), "");
  cache_keeps_the_lookup(who);

  ardelink_destroy(who);
  stop_server(&server);
  /* Read after the join, so the count is final: neither the getters nor the cache calls made a
     connection. */
  CHECK(server.connections == 1);
  CHECK(strcmp(server.first_query, "192.41.192.1\r\n") == 0);
  free(reply);
}

static void options_are_checked(void) {
  CHECK(ardelink_create_with_options(NULL) == NULL);
  ardelink_options options = ARDELINK_OPTIONS_INIT;
  ardelink_who *defaults = ardelink_create_with_options(&options);
  CHECK(defaults != NULL);
  ardelink_destroy(defaults);

  /* Values on and just outside each limit: 100 to 600000 ms and 1 to 10 attempts are accepted. For
     example {99, 1} and {1000, 11} fail, while {0, 0} passes because zero selects the defaults. */
  struct {
    uint32_t wait_limit_ms, attempts;
    int made;
  } cases[] = {{100, 1, 1},     {600000, 10, 1}, {99, 1, 0},
               {600001, 1, 0},  {1000, 11, 0},   {0, 0, 1}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    options.wait_limit_ms = cases[i].wait_limit_ms;
    options.attempts = cases[i].attempts;
    ardelink_who *who = ardelink_create_with_options(&options);
    if ((who != NULL) != cases[i].made) {
      fprintf(stderr, "%s:%d: case %zu: made %d\n", __FILE__, __LINE__, i, who != NULL);
      ++failures;
    }
    /* Runs for the refused cases too, where the handle is NULL. */
    ardelink_destroy(who);
  }

  /* A shorter struct, and a longer one from a newer header. */
  ardelink_options short_options = ARDELINK_OPTIONS_INIT;
  /* Ends one byte before attempts is complete, so the struct is too short to hold that field and
     is refused. */
  short_options.size = offsetof(ardelink_options, attempts) + sizeof(uint32_t) - 1;
  CHECK(ardelink_create_with_options(&short_options) == NULL);
  struct {
    ardelink_options known;
    uint32_t newer;
  } longer;
  /* Clears the padding as well, so every byte past the known struct is zero. A longer struct is
     accepted as long as those extra bytes are zero. */
  memset(&longer, 0, sizeof longer);
  longer.known.size = sizeof longer;
  ardelink_who *who = ardelink_create_with_options(&longer.known);
  CHECK(who != NULL);
  ardelink_destroy(who);
  /* A value in a field the library doesn't know can't be honoured, so creation fails instead of
     ignoring it. */
  longer.newer = 1;
  CHECK(ardelink_create_with_options(&longer.known) == NULL);

  ardelink_server_override unknown = {"nowhere", "127.0.0.1", 0};
  /* Sets both limits to their defaults, so only the overrides can be the reason for the refusals
     below. */
  options.wait_limit_ms = 0;
  options.attempts = 0;
  options.servers = &unknown;
  options.server_count = 1;
  CHECK(ardelink_create_with_options(&options) == NULL);
  /* The count is still 1, so the array is NULL where one entry is promised. */
  options.servers = NULL;
  CHECK(ardelink_create_with_options(&options) == NULL);
}

/* A loopback port with nothing listening, so connections to it are refused. */
static uint16_t refusing_port(void) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  /* Binding to port 0 gets a free port from the system. listen is never called, and the socket is
     closed before the number is returned. A result of 0 means that no port was obtained. */
  if (fd >= 0 && bind(fd, (struct sockaddr *)&address, sizeof address) == 0 &&
      getsockname(fd, (struct sockaddr *)&address, &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

/* Routed, LACNIC's address goes to LACNIC alone: every other registry
 * would refuse the connection. */
static void route_asks_the_holder_first(void) {
  struct fake_server server;
  char *reply = serve_file(&server, ARDELINK_TEST_DATA_DIR
      "/real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt");
  if (reply == NULL) return;
  ardelink_server_override overrides[kRegistries];
  /* First every registry gets the refusing port, then the loop below gives LACNIC alone the port
     of the running server. */
  all_registries_at(overrides, refusing_port());
  for (size_t i = 0; i < kRegistries; ++i) {
    if (strcmp(overrides[i].registry, "lacnic") == 0) overrides[i].port = server.port;
  }
  ardelink_options options = ARDELINK_OPTIONS_INIT;
  options.servers = overrides;
  options.server_count = kRegistries;
  options.attempts = 1;
  options.route = ARDELINK_TRUE;
  ardelink_who *who = ardelink_create_with_options(&options);
  CHECK(who != NULL);
  if (who != NULL) {
    CHECK_TEXT(ardelink_GetIPInfo(who, "200.44.33.31"), "OK");
    /* Failed connections count as exchanges too, so 1 shows that no other registry was tried
       before LACNIC. */
    CHECK(ardelink_get_ExchangesMade(who) == 1);
  }
  ardelink_destroy(who);
  stop_server(&server);
  CHECK(server.connections == 1);
  free(reply);
}

static void refused_registries_are_counted(void) {
  const uint16_t port = refusing_port();
  CHECK(port != 0);
  ardelink_server_override overrides[kRegistries];
  all_registries_at(overrides, port);
  ardelink_options options = ARDELINK_OPTIONS_INIT;
  options.servers = overrides;
  options.server_count = kRegistries;
  options.wait_limit_ms = 100;
  options.attempts = 2;
  ardelink_who *who = ardelink_create_with_options(&options);
  CHECK(who != NULL);
  CHECK_TEXT(ardelink_GetIPInfo(who, "192.0.2.1"), "NotFound");
  /* Seven registries are asked, with two attempts each: 7 * 2 = 14. With one attempt the service
     reports 7 for the same set-up. */
  CHECK(ardelink_get_ExchangesMade(who) == 14);
  CHECK(ardelink_get_ExchangesAnswered(who) == 0);
  /* The step that failed, a colon, then the message in Japanese. */
  CHECK_TEXT(ardelink_get_FirstFailure(who),
             "connect:\xE6\x8E\xA5\xE7\xB6\x9A\xE3\x81\x8C\xE6\x8B\x92\xE5\x90\xA6"
             "\xE3\x81\x95\xE3\x82\x8C\xE3\x81\x9F\xE3\x80\x82");  /* 接続が拒否された。 */
  ardelink_destroy(who);
  CHECK(ardelink_get_ExchangesMade(NULL) == 0);
  CHECK(ardelink_get_FirstFailure(NULL) == NULL);
}

/* A reply's NUL bytes reach the caller with the length, and a NUL-ended
 * string still ends at the first of them. */
static void logs_keep_nul_bytes(void) {
  static const char reply[] = "a\0b\r\n";
  struct fake_server server;
  /* sizeof less one gives all 5 bytes of the reply, including the NUL in the middle. strlen would
     stop after the first. */
  if (start_server(&server, reply, sizeof reply - 1) != 0) {
    fprintf(stderr, "cannot start the loopback server: %s\n", strerror(errno));
    ++failures;
    return;
  }
  ardelink_server_override overrides[kRegistries];
  all_registries_at(overrides, server.port);
  ardelink_who *who = ardelink_create_with_servers(overrides, kRegistries);
  CHECK(who != NULL);
  ardelink_put_FeedChar(who, "|");
  /* The status doesn't matter in this case, but the string still has to be released. */
  ardelink_free_string(ardelink_GetIPInfo(who, "192.0.2.1"));

  /* Starts at a value the call should replace, so a length that was never written would be
     noticed. */
  size_t length = 99;
  char *logs = ardelink_get_WhoisLogs_with_length(who, &length);
  CHECK(logs != NULL);
  if (logs != NULL) {
    /* The CR LF of the reply has become the "|" set above, so the line to find is 4 bytes: a, NUL,
       b and the bar. */
    static const char line[] = "a\0b|";
    int found = 0;
    /* Compares bytes with memcmp because strstr would stop at the NUL. Adding on the left side of
       the test keeps a very short log from wrapping the unsigned length below zero. */
    for (size_t i = 0; i + sizeof line - 1 <= length; ++i) {
      if (memcmp(logs + i, line, sizeof line - 1) == 0) found = 1;
    }
    CHECK(found);
    /* The terminator comes after the counted bytes and isn't part of the length. */
    CHECK(logs[length] == '\0');
    CHECK(strlen(logs) < length);
  }
  ardelink_free_string(logs);
  char *plain = ardelink_get_WhoisLogs(who);
  CHECK(plain != NULL && strlen(plain) < length);
  ardelink_free_string(plain);
  ardelink_free_string(ardelink_get_WhoisLogs_with_length(who, NULL));

  /* Set again so the check below proves that a NULL handle writes 0 and doesn't leave the old
     length. */
  length = 99;
  CHECK(ardelink_get_WhoisLogs_with_length(NULL, &length) == NULL);
  CHECK(length == 0);

  ardelink_destroy(who);
  stop_server(&server);
}

/* A line end in the address would become a query line of its own: nothing
 * is sent. */
static void control_in_address_sends_nothing(void) {
  static const char reply[] = "nothing\r\n";
  struct fake_server server;
  if (start_server(&server, reply, sizeof reply - 1) != 0) {
    ++failures;
    return;
  }
  ardelink_server_override jpnic = {"jpnic", "127.0.0.1", server.port};
  ardelink_who *who = ardelink_create_with_servers(&jpnic, 1);
  CHECK_TEXT(ardelink_GetIPInfo(who, "1.2.3.4\r\nhelp"), "Invalid Request String");
  ardelink_destroy(who);
  stop_server(&server);
  /* The status text alone wouldn't show that nothing was sent; the server's own count does. */
  CHECK(server.connections == 0);
}

static char *jpnic_reply(size_t *size) {
  return read_file(ARDELINK_TEST_DATA_DIR
                   "/real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin",
                   size);
}

/* Used for fresh and kept records alike, so it doesn't look at the cached flag or the exchange
   counts. The address is compared with the text the caller passed in, blanks included. */
static void check_answered_by_jpnic(const ardelink_record *r, const char *address) {
  CHECK(r != NULL);
  if (r == NULL) return;
  CHECK(strcmp(r->address, address) == 0);
  CHECK(r->status == ARDELINK_STATUS_OK);
  CHECK(strcmp(r->status_text, "OK") == 0);
  CHECK(strcmp(r->range_start, "192.41.192.0") == 0);
  CHECK(strcmp(r->range_end, "192.41.192.255") == 0);
  CHECK(strcmp(r->organization_en, "Japan Network Information Center") == 0);
  CHECK(strncmp(r->organization_jp, "\xE7\xA4\xBE\xE5\x9B\xA3", 6) == 0);
  CHECK(strcmp(r->country_code, "JP") == 0);
  CHECK(strcmp(r->whois_server, "127.0.0.1") == 0);
  CHECK(strstr(r->whois_logs, "192.41.192.0") != NULL);
  /* This reply has no NUL bytes, so both ways of measuring agree. */
  CHECK(r->whois_logs_length == strlen(r->whois_logs));
  CHECK(r->answered_at > 1600000000);
  CHECK_TEXT(ardelink_record_prefix(r), "192.41.192.0/24");
  CHECK(ardelink_record_family(r) == 4);
}

/* The record of a refused address still has every text field set, to "" and not NULL, and the
   accessor calls must agree with the fields. */
static void check_invalid(const ardelink_record *r, const char *address) {
  CHECK(r != NULL);
  if (r == NULL) return;
  CHECK(strcmp(r->address, address) == 0);
  CHECK(r->status == ARDELINK_STATUS_INVALID_ADDRESS);
  CHECK(strcmp(r->status_text, "Invalid Address") == 0);
  CHECK(strcmp(r->query, "") == 0 && strcmp(r->whois_server, "") == 0);
  CHECK(r->exchanges_made == 0);
  CHECK_TEXT(ardelink_record_prefix(r), "");
  CHECK(ardelink_record_family(r) == 0);
  CHECK(strcmp(ardelink_record_abuse_email(r), "") == 0 && strcmp(r->abuse_email, "") == 0);
  CHECK(strcmp(ardelink_record_origin_as(r), "") == 0 && strcmp(r->origin_as, "") == 0);
  CHECK(strcmp(ardelink_record_as_name(r), "") == 0 && strcmp(r->as_name, "") == 0);
  CHECK(strcmp(ardelink_record_transport(r), "whois") == 0 && strcmp(r->transport, "whois") == 0);
}

/* The service: the address rule, the cache first (also after the cache
 * handle is closed), a batch in input order, and what it kept found by a
 * lookup object of the same servers. */
static void lookups_answer_through_the_service(void) {
  size_t reply_size = 0;
  char *reply = jpnic_reply(&reply_size);
  CHECK(reply != NULL && reply_size > 0);
  if (reply == NULL) return;
  struct fake_server server;
  char *folder = make_temp_folder();
  /* If no folder could be made, the server isn't started. Both pointers can be passed to free in
     either case. */
  if (folder == NULL || start_server(&server, reply, reply_size) != 0) {
    fprintf(stderr, "cannot start the loopback server or make a folder\n");
    ++failures;
    free(reply);
    free(folder);
    return;
  }
  char path[600];
  snprintf(path, sizeof path, "%s/answers.sqlite", folder);
  ardelink_cache *cache = NULL;
  CHECK(ardelink_cache_open(path, &cache, NULL) == ARDELINK_CACHE_OK);
  ardelink_server_override overrides[kRegistries];
  all_registries_at(overrides, server.port);
  ardelink_options options = ARDELINK_OPTIONS_INIT;
  options.servers = overrides;
  options.server_count = kRegistries;
  /* The last argument asks for transcripts, which check_answered_by_jpnic looks for in each
     record. */
  ardelink_lookups *lookups =
      ardelink_lookups_create(&options, cache, ARDELINK_DEFAULT_MAX_AGE_SECONDS, 4, ARDELINK_TRUE);
  CHECK(lookups != NULL);

  /* Blanks around it and a zero-padded part: asked in its canonical form. */
  ardelink_record *first = ardelink_lookups_lookup(lookups, " 192.041.192.1 ");
  check_answered_by_jpnic(first, " 192.041.192.1 ");
  if (first != NULL) {
    /* The address keeps the caller's spelling, while the query is what was sent: blanks gone and
       041 read as 41. */
    CHECK(strcmp(first->query, "192.41.192.1") == 0);
    CHECK(first->cached == ARDELINK_FALSE && first->logs_cut == ARDELINK_FALSE);
    CHECK(first->exchanges_made == 1 && first->exchanges_answered == 1);
    CHECK(strcmp(first->first_failure, "") == 0);
    CHECK(strcmp(first->skipped, "") == 0);
  }
  ardelink_record_free(first);
  CHECK(strcmp(server.first_query, "192.41.192.1\r\n") == 0);

  ardelink_record *inside = ardelink_lookups_lookup(lookups, "192.41.192.9");
  check_answered_by_jpnic(inside, "192.41.192.9");
  /* It lies in the /24 kept from the first lookup, so no server is asked. */
  CHECK(inside != NULL && inside->cached == ARDELINK_TRUE);
  ardelink_record_free(inside);
  ardelink_record *invalid = ardelink_lookups_lookup(lookups, "192.41.192.256");
  check_invalid(invalid, "192.41.192.256");
  ardelink_record_free(invalid);
  invalid = ardelink_lookups_lookup(lookups, NULL);
  check_invalid(invalid, "");
  ardelink_record_free(invalid);

  /* What the service kept is kept for its servers: a lookup object of the
   * same servers finds it. */
  ardelink_who *who = ardelink_create_with_options(&options);
  ardelink_cached_answer *answer = NULL;
  CHECK(ardelink_cache_find_for(cache, who, "192.41.192.50", 3600, &answer, NULL) ==
        ARDELINK_CACHE_OK);
  CHECK(answer != NULL && strcmp(answer->address, "192.41.192.1") == 0);
  ardelink_cached_answer_free(answer);
  CHECK(ardelink_cache_find(cache, "192.41.192.50", 3600, &answer, NULL) == ARDELINK_CACHE_MISS);
  ardelink_destroy(who);

  /* The service holds its share of the cache. */
  ardelink_cache_close(cache);
  /* Mixes a repeated address, text that is no address, and NULL, so the loop below can tell
     whether each result landed at the index of its input. */
  const char *const addresses[] = {"192.41.192.20", "nope", "192.41.192.20", NULL,
                                   "192.41.192.200"};
  /* An enum constant makes the array below one of fixed size, where a const variable in C would
     make it a variable length array. */
  enum { kCount = sizeof addresses / sizeof addresses[0] };
  ardelink_record *records[kCount];
  CHECK(ardelink_lookups_lookup_many(lookups, addresses, kCount, 3, records) == 0);
  for (size_t i = 0; i < kCount; ++i) {
    if (addresses[i] == NULL || strcmp(addresses[i], "nope") == 0) {
      check_invalid(records[i], addresses[i] == NULL ? "" : addresses[i]);
    } else {
      check_answered_by_jpnic(records[i], addresses[i]);
      /* The caller's cache handle is already closed, so a kept answer here shows that the service
         can still read the cache. */
      CHECK(records[i] != NULL && records[i]->cached == ARDELINK_TRUE);
    }
    ardelink_record_free(records[i]);
  }
  /* With nothing to look up, the result array may be NULL. */
  CHECK(ardelink_lookups_lookup_many(lookups, addresses, 0, 3, NULL) == 0);
  CHECK(ardelink_lookups_take_warning(lookups) == NULL);
  ardelink_lookups_destroy(lookups);
  stop_server(&server);
  /* The first lookup made the only connection; all the later ones were answered from the cache or
     refused. */
  CHECK(server.connections == 1);
  /* Comes after the service is destroyed, since until then it still has the cache file open. */
  remove_folder(folder);
  free(folder);
  free(reply);
}

/* No registry answers: Unreachable, with nothing to show; a record without
 * the transcript when none was asked for; bad arguments refused. */
static void lookups_without_a_registry_and_bad_arguments(void) {
  const uint16_t port = refusing_port();
  ardelink_server_override overrides[kRegistries];
  all_registries_at(overrides, port);
  ardelink_options options = ARDELINK_OPTIONS_INIT;
  options.servers = overrides;
  options.server_count = kRegistries;
  options.wait_limit_ms = 100;
  options.attempts = 1;
  /* There is no cache, so each record below is worked out anew, and the last argument asks for no
     transcript. */
  ardelink_lookups *lookups = ardelink_lookups_create(&options, NULL, 0, 0, ARDELINK_FALSE);
  CHECK(lookups != NULL);
  /* A private address is answered with its block, sent nowhere... */
  ardelink_record *special = ardelink_lookups_lookup(lookups, "10.0.0.5");
  CHECK(special != NULL);
  if (special != NULL) {
    CHECK(special->status == ARDELINK_STATUS_SPECIAL_PURPOSE);
    CHECK(strcmp(special->status_text, "Special-Purpose") == 0);
    CHECK(strcmp(special->organization_en, "Private-Use") == 0);
    CHECK(strcmp(special->range_start, "10.0.0.0") == 0 &&
          strcmp(special->range_end, "10.255.255.255") == 0);
    CHECK(strcmp(special->country_code, "") == 0 && strcmp(special->whois_server, "") == 0);
    CHECK(special->exchanges_made == 0);
    CHECK_TEXT(ardelink_record_prefix(special), "10.0.0.0/8");
    ardelink_record_free(special);
  }
  ardelink_lookups_set_ask_special(NULL, ARDELINK_TRUE);
  /* ...unless asked for: the documentation addresses below are sent. */
  ardelink_lookups_set_ask_special(lookups, ARDELINK_TRUE);
  const char *const addresses[] = {"192.0.2.1", "2001:DB8:0::0:1"};
  ardelink_record *records[2];
  CHECK(ardelink_lookups_lookup_many(lookups, addresses, 2, 2, records) == 0);
  /* An IPv6 address is asked in its canonical form. */
  CHECK(records[1] != NULL && strcmp(records[1]->query, "2001:db8::1") == 0);
  CHECK(ardelink_record_family(records[1]) == 6);
  CHECK(ardelink_record_family(records[0]) == 4);
  CHECK(ardelink_record_family(NULL) == 0 && ardelink_record_prefix(NULL) == NULL);
  CHECK(ardelink_record_abuse_email(NULL) == NULL && ardelink_record_origin_as(NULL) == NULL &&
        ardelink_record_as_name(NULL) == NULL && ardelink_record_transport(NULL) == NULL);
  for (size_t i = 0; i < 2; ++i) {
    CHECK(records[i] != NULL);
    if (records[i] == NULL) continue;
    CHECK(strcmp(records[i]->address, addresses[i]) == 0);
    CHECK(records[i]->status == ARDELINK_STATUS_UNREACHABLE);
    CHECK(strcmp(records[i]->status_text, "Unreachable") == 0);
    CHECK(strcmp(records[i]->whois_server, "") == 0 && strcmp(records[i]->range_start, "") == 0);
    /* Seven registries with one attempt each, all refused, for IPv4 and IPv6 alike. */
    CHECK(records[i]->exchanges_made == 7 && records[i]->exchanges_answered == 0);
    CHECK(strcmp(records[i]->first_failure, "") != 0);
    /* Without a transcript the text is empty, not NULL, and its length is 0. */
    CHECK(records[i]->whois_logs_length == 0 && strcmp(records[i]->whois_logs, "") == 0);
    CHECK_TEXT(ardelink_record_prefix(records[i]), "");
    ardelink_record_free(records[i]);
  }

  records[0] = records[1] = (ardelink_record *)&options;  /* set to NULL on failure */
  CHECK(ardelink_lookups_lookup_many(NULL, addresses, 2, 2, records) == -1);
  CHECK(records[0] == NULL && records[1] == NULL);
  CHECK(ardelink_lookups_lookup_many(lookups, NULL, 2, 2, records) == -1);
  /* The same NULL result array was accepted for a count of 0; with two addresses there is nowhere
     to put the records. */
  CHECK(ardelink_lookups_lookup_many(lookups, addresses, 2, 2, NULL) == -1);
  CHECK(ardelink_lookups_lookup(NULL, "192.0.2.1") == NULL);
  CHECK(ardelink_lookups_take_warning(NULL) == NULL);
  ardelink_record_free(NULL);
  ardelink_lookups_destroy(NULL);
  ardelink_lookups_destroy(lookups);

  /* A negative maximum age is refused, while 0 was accepted above with the same options. */
  CHECK(ardelink_lookups_create(&options, NULL, -1, 4, ARDELINK_FALSE) == NULL);
  /* One above the limit of 10: the service applies the same check to the options as the lookup
     object does. */
  options.attempts = 11;
  CHECK(ardelink_lookups_create(&options, NULL, 0, 4, ARDELINK_FALSE) == NULL);
  /* NULL options stand for the defaults. */
  ardelink_lookups *defaults = ardelink_lookups_create(NULL, NULL, 0, 1000, ARDELINK_FALSE);
  CHECK(defaults != NULL);
  ardelink_lookups_destroy(defaults);
}

/* Every registry answers with LACNIC's record of AS278: the lookup object
 * and the service read it as the AS's holder at LACNIC's turn, and the
 * service takes "278" only with the asn option. */
static void as_numbers_are_looked_up(void) {
  struct fake_server server;
  char *reply = serve_file(&server, ARDELINK_TEST_DATA_DIR
      "/real/asn/lacnic/unam-AS278-unam.txt");
  if (reply == NULL) return;
  ardelink_server_override overrides[kRegistries];
  all_registries_at(overrides, server.port);
  ardelink_options options = ARDELINK_OPTIONS_INIT;
  options.servers = overrides;
  options.server_count = kRegistries;
  ardelink_who *who = ardelink_create_with_options(&options);
  CHECK(who != NULL);
  CHECK_TEXT(ardelink_GetASInfo(who, "AS278"), "OK");
  CHECK_TEXT(ardelink_get_Organization(who), "Universidad Nacional Autonoma de Mexico");
  CHECK_TEXT(ardelink_get_WhoisServer(who), "127.0.0.1");
  /* Each registry sends the same record, but the first five replies aren't taken as an answer.
     LACNIC is the sixth to be asked, and there the chain ends. */
  CHECK(ardelink_get_ExchangesMade(who) == 6);
  CHECK(strcmp(server.first_query, "AS278\r\n") == 0);
  CHECK_TEXT(ardelink_GetASInfo(who, "AS-1"), "Invalid Request String");
  CHECK(ardelink_GetASInfo(NULL, "AS278") == NULL);
  ardelink_destroy(who);

  /* The options are read at creation: this service is made before asn is set and keeps refusing a
     bare number, although the struct changes on the next line. */
  ardelink_lookups *plain = ardelink_lookups_create(&options, NULL, 0, 0, ARDELINK_FALSE);
  options.asn = ARDELINK_TRUE;
  ardelink_lookups *bare = ardelink_lookups_create(&options, NULL, 0, 0, ARDELINK_FALSE);
  CHECK(plain != NULL && bare != NULL);
  ardelink_record *r = ardelink_lookups_lookup(plain, "278");
  CHECK(r != NULL && r->status == ARDELINK_STATUS_INVALID_ADDRESS);
  ardelink_record_free(r);
  /* With its prefix the number is accepted in lower case too, and the query shows the canonical
     "AS278". */
  r = ardelink_lookups_lookup(plain, "as278");
  CHECK(r != NULL && r->status == ARDELINK_STATUS_OK && strcmp(r->query, "AS278") == 0);
  ardelink_record_free(r);
  r = ardelink_lookups_lookup(bare, "278");
  CHECK(r != NULL && r->status == ARDELINK_STATUS_OK && strcmp(r->address, "278") == 0);
  CHECK(r != NULL && strcmp(r->organization_en, "Universidad Nacional Autonoma de Mexico") == 0);
  /* An AS number has no address range, so the range stays empty even though the status is OK. */
  CHECK(r != NULL && strcmp(r->country_code, "MX") == 0 && strcmp(r->range_start, "") == 0);
  ardelink_record_free(r);
  /* A private-use AS number is answered without asking a registry, as the total below confirms. */
  r = ardelink_lookups_lookup(bare, "AS64512");
  CHECK(r != NULL && r->status == ARDELINK_STATUS_SPECIAL_PURPOSE);
  ardelink_record_free(r);
  ardelink_lookups_destroy(plain);
  ardelink_lookups_destroy(bare);
  stop_server(&server);
  /* Three lookups reached the registries with 6 exchanges each: "AS278" by the lookup object,
     "as278" by one service and "278" by the other. "AS-1", the refused "278" and AS64512 add
     nothing. The server takes at most 32 connections, which leaves room for two more such lookups. */
  CHECK(server.connections == 18);
  free(reply);
}

/* Each case makes and releases its own handles, servers and folders, so none depends on one that
   ran before. All of them run even after a failure, and the exit code is 1 if any check failed. */
int main(void) {
  new_object_has_empty_results();
  empty_address_asks_no_server();
  null_and_bad_arguments_are_refused();
  lookup_answered_by_loopback_jpnic();
  options_are_checked();
  refused_registries_are_counted();
  route_asks_the_holder_first();
  logs_keep_nul_bytes();
  control_in_address_sends_nothing();
  lookups_answer_through_the_service();
  lookups_without_a_registry_and_bad_arguments();
  as_numbers_are_looked_up();
  if (failures != 0) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return 1;
  }
  puts("c_abi_test: all checks passed");
  return 0;
}
