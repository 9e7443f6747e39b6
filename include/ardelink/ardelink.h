#ifndef ARDELINK_ARDELINK_H
#define ARDELINK_ARDELINK_H

/*
 * The C interface of ardelink: the lookup object behind an opaque handle,
 * the answer cache, and the lookup service that every host of the library
 * uses (ardelink_lookups_*).
 *
 * Threads. An ardelink_who handle holds its own results and options: any
 * thread may use it, one call at a time, and handles never disturb one
 * another. Cache and service handles may be used on many threads at once
 * (see below).
 *
 * Text. Every string in and out is UTF-8 and ends with NUL. A NULL string
 * argument reads as the empty text.
 *
 * Ownership. Every `char *` that a function returns is a new string that
 * the caller owns and must release with ardelink_free_string(); it stays
 * valid until then, whatever else happens to the handle. A function that
 * returns `char *` returns NULL only when `who` is NULL or memory runs out.
 *
 * Errors. No function lets a C++ exception out. A lookup reports its outcome
 * through the status text of ardelink_GetIPInfo(), never through a crash or
 * a longjmp.
 *
 * Handles. Every function that takes an `ardelink_who *` needs NULL or a
 * live handle: one that ardelink_create() or ardelink_create_with_servers()
 * returned and that has not been given to ardelink_destroy(). A handle that
 * has been destroyed must not be passed again, to ardelink_destroy() or to
 * any other function: destroying a handle twice is not allowed, and its
 * outcome is undefined.
 *
 * Outside text. Results hold what the registries sent: they may carry
 * control characters (CR, ESC, ...) and bidi controls, and WhoisLogs may
 * carry NUL bytes. Escape them before showing them on a terminal.
 */

#include <stddef.h>
#include <stdint.h>

#include "ardelink/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A lookup object. */
typedef struct ardelink_who ardelink_who;

/* Automation Booleans: -1 is true, 0 is false. */
typedef int16_t ardelink_bool;
#define ARDELINK_TRUE ((ardelink_bool)-1)
#define ARDELINK_FALSE ((ardelink_bool)0)

/* Another server for one registry of the chain. */
typedef struct ardelink_server_override {
  const char *registry;  /* "jpnic", "krnic", "apnic", "arin", "afrinic", "ripe", "lacnic" or
                            "radb" */
  const char *host;      /* host name or dotted address; also the WhoisServer text */
  uint16_t port;         /* 0 means 43 */
} ardelink_server_override;

/* A lookup object with the production servers and limits. NULL when memory
 * runs out. */
ARDELINK_API ardelink_who *ardelink_create(void);

/* A lookup object whose registries in `overrides` (an array of `count`
 * entries; NULL when `count` is 0) are asked at the given host and port; a
 * registry named twice takes the later entry. NULL when an entry names an
 * unknown registry or has an empty or NULL host, or when memory runs out. */
ARDELINK_API ardelink_who *ardelink_create_with_servers(const ardelink_server_override *overrides,
                                                        size_t count);

/* How a lookup object is made: its servers, the limit of each wait and the
 * connection attempts of a registry turn. Set `size` to
 * sizeof(ardelink_options), so that a library with a longer struct knows
 * which fields the caller has; every field after `size` that is 0 (or
 * NULL) takes its default. Start from ARDELINK_OPTIONS_INIT. */
typedef struct ardelink_options {
  size_t size;
  const ardelink_server_override *servers; /* as for ardelink_create_with_servers */
  size_t server_count;
  /* The limit of each wait (resolving a name, connecting, the answer), in
   * milliseconds, 100 to 600000; 0 means 10000. A wait lasts from the limit
   * to 1.1 times it. */
  uint32_t wait_limit_ms;
  /* Connection attempts a registry turn makes, 1 to 10; 0 means 10. A busy
   * JPNIC is asked up to one time more. */
  uint32_t attempts;
  /* Any value but 0: ask first the registry that holds the address's block
   * (by IANA's tables and the registries' delegated statistics), then the
   * chain without it. 0, or a struct too short to hold it: the chain. */
  ardelink_bool route;
  /* Any value but 0: the lookup service (ardelink_lookups_create) takes
   * digits alone ("2497") as an AS number, as it always takes "AS2497".
   * Lookup objects take no notice: ardelink_GetASInfo reads both. */
  ardelink_bool asn;
  /* How the registries are asked: "whois" (port 43; NULL means it),
   * "rdap" (their RDAP services over HTTPS) or "auto" (port 43, and RDAP
   * for a registry that cannot be reached there). */
  const char *transport;
  /* A bootstrap file of IANA's format naming the RDAP services; NULL: the
   * copies built in. */
  const char *rdap_bootstrap;
  /* PEM certificates trusted for RDAP besides the system's; NULL: none. */
  const char *rdap_ca_file;
} ardelink_options;

#define ARDELINK_OPTIONS_INIT {sizeof(ardelink_options), NULL, 0, 0, 0, 0, 0, NULL, NULL, NULL}

/* A lookup object made as `options` says. The worst one lookup can take
 * grows with wait_limit_ms and attempts (see README). NULL when `options` is
 * NULL, its size is smaller than the fields up to `attempts` or larger than
 * this library knows (with a non-zero byte past them), a value is out of
 * range, a server entry is refused as by ardelink_create_with_servers,
 * the transport is none of the three, the bootstrap file is none, or
 * memory runs out. */
ARDELINK_API ardelink_who *ardelink_create_with_options(const ardelink_options *options);

/* Ends the object. NULL is allowed and does nothing. The handle must not be
 * used afterwards, and must not be destroyed a second time. */
ARDELINK_API void ardelink_destroy(ardelink_who *who);

/* Releases a string returned by this interface. NULL is allowed. */
ARDELINK_API void ardelink_free_string(char *text);

/* Looks the address up through the registry chain. Returns "OK",
 * "NotFound", "Request String Not found" (an empty address), "Invalid
 * Request String" (the address holds a control character, below U+0020 or
 * U+007F: nothing is sent) or an error text. The address is sent as it is
 * otherwise; checking its form is the caller's part. */
ARDELINK_API char *ardelink_GetIPInfo(ardelink_who *who, const char *strIPAdr);

/* Looks an autonomous system up ("AS2497", "as2497" or "2497"): the
 * registries in the chain's order, each asked in its own form, until one
 * gives the AS's record. Returns the texts of ardelink_GetIPInfo; a text
 * that is no AS number gives "Invalid Request String" and is sent nowhere.
 * Organization, Country and WhoisServer then give the record; the range
 * stays empty. NULL when `who` is NULL or memory runs out. */
ARDELINK_API char *ardelink_GetASInfo(ardelink_who *who, const char *strASNumber);

/* Results of the last lookup. */
ARDELINK_API char *ardelink_get_Organization(const ardelink_who *who);
ARDELINK_API char *ardelink_get_IPRange(const ardelink_who *who);
ARDELINK_API char *ardelink_get_Country(const ardelink_who *who);
ARDELINK_API char *ardelink_get_WhoisServer(const ardelink_who *who);
ARDELINK_API char *ardelink_get_WhoisLogs(const ardelink_who *who);

/* WhoisLogs with its length in bytes in `*length` (when `length` is not
 * NULL), not counting the NUL that ends the string as in every result: a
 * reply's NUL bytes stay in it, where ardelink_get_WhoisLogs() is read only
 * up to the first one. `*length` is 0 when NULL is returned. */
ARDELINK_API char *ardelink_get_WhoisLogs_with_length(const ardelink_who *who, size_t *length);
/* What the exchanges of the last lookup came to, beyond its results: how
 * many were made (one per connection attempt; a turn whose server name
 * cannot be resolved counts as one), how many got an answer (one over the
 * size bound included), and the text of the first that failed (empty when
 * none did). A lookup that returned "NotFound" with no answered exchange
 * reached no registry at all. The counts are 0 when `who` is NULL. */
ARDELINK_API int32_t ardelink_get_ExchangesMade(const ardelink_who *who);
ARDELINK_API int32_t ardelink_get_ExchangesAnswered(const ardelink_who *who);
ARDELINK_API char *ardelink_get_FirstFailure(const ardelink_who *who);

/* Options; each does nothing when `who` is NULL. Defaults: FeedChar "<br>",
 * AllLog false, OrgJapan true, FileLog false, LogAppend false. AllLog is on
 * only for exactly -1; the others are on for any value but 0. */
ARDELINK_API void ardelink_put_FeedChar(ardelink_who *who, const char *vFeed);
ARDELINK_API void ardelink_put_AllLog(ardelink_who *who, ardelink_bool vAllLog);
ARDELINK_API void ardelink_put_OrgJapan(ardelink_who *who, ardelink_bool vOrgJapan);
ARDELINK_API void ardelink_put_FileLog(ardelink_who *who, ardelink_bool vFileLog);
ARDELINK_API void ardelink_put_LogAppend(ardelink_who *who, ardelink_bool vLogAppend);

/* The public parsers, run over the reply lines of the last exchange made on
 * the calling thread. ardelink_Get_KRNIC and ardelink_Get_APNIC return
 * ARDELINK_FALSE when `who` is NULL. */
ARDELINK_API ardelink_bool ardelink_Get_KRNIC(ardelink_who *who);
ARDELINK_API char *ardelink_Get_KRORG(ardelink_who *who);
ARDELINK_API ardelink_bool ardelink_Get_APNIC(ardelink_who *who);

/* --- The answer cache ---
 *
 * Answers of earlier lookups in an SQLite file that threads and processes
 * may share. An "OK" answer whose range ends are addresses of the family
 * of the address asked (IPv4 or IPv6) answers every later address inside
 * the range, from the smallest kept range that
 * holds it; any other answer is kept for its exact address only, a status
 * other than "OK" for at most an hour. One cache handle may be used from
 * several threads at once.
 *
 * Results. Every cache function returns one of the ARDELINK_CACHE_ codes.
 * When `error_text` is not NULL and the code is an error (2 and above),
 * *error_text receives a new string describing it (release it with
 * ardelink_free_string), or NULL when memory ran out; otherwise it is set
 * to NULL. A host that gets an error other than ARDELINK_CACHE_BAD_ARGUMENT
 * may print the text and go on without a cache. */

typedef struct ardelink_cache ardelink_cache;

#define ARDELINK_CACHE_OK 0            /* done; for a look-up: an answer was found */
#define ARDELINK_CACHE_MISS 1          /* look-up: no answer young enough is kept */
#define ARDELINK_CACHE_FOREIGN 2       /* an SQLite file of another program */
#define ARDELINK_CACHE_OLDER_VERSION 3 /* made by an older ardelink */
#define ARDELINK_CACHE_NEWER_VERSION 4 /* made by a newer ardelink */
#define ARDELINK_CACHE_DAMAGED 5       /* not a database, or a damaged one */
#define ARDELINK_CACHE_UNAVAILABLE 6   /* cannot be created, opened, read or written */
#define ARDELINK_CACHE_BAD_ARGUMENT 7  /* a NULL handle, address or status */
#define ARDELINK_CACHE_NO_MEMORY 8

/* One kept answer; every text is UTF-8 and never NULL. */
typedef struct ardelink_cached_answer {
  char *address;         /* the address whose lookup gave the answer */
  char *status;          /* "OK", "NotFound" or another status text */
  char *range_start;     /* the range as the lookup gave it ... */
  char *range_end;
  uint32_t range_first;  /* ... and as numbers (a.b.c.d is a*2^24 + b*2^16 + c*2^8 + d;
                            0 for IPv6) */
  uint32_t range_last;
  char *organization_jp; /* Organization with OrgJapan on */
  char *organization_en; /* Organization with OrgJapan off */
  char *country_code;
  char *country;         /* the Country text */
  char *whois_server;
  char *whois_logs;
  int64_t answered_at;   /* seconds since 1970-01-01 00:00 UTC */
  char *abuse_email;     /* the answering object's abuse mailbox, or empty */
  char *origin_as;       /* the range's origin AS ("AS2497", several joined by " "), or empty */
  char *as_name;         /* of an AS answer: the AS's name, or empty */
} ardelink_cached_answer;

/* The default cache file: $XDG_CACHE_HOME/ardelink/answers.sqlite, or
 * ~/.cache/ardelink/answers.sqlite. NULL when no home folder is known or
 * memory runs out. */
ARDELINK_API char *ardelink_cache_default_path(void);

/* Opens the cache file `path` (NULL: the default one), creating it (mode
 * 0600) and missing folders above it (mode 0700). On success *cache is the
 * new handle; otherwise it is NULL. */
ARDELINK_API int ardelink_cache_open(const char *path, ardelink_cache **cache, char **error_text);

/* Closes the cache. NULL is allowed and does nothing. */
ARDELINK_API void ardelink_cache_close(ardelink_cache *cache);

/* The kept answer for `address` when one is younger than `max_age_seconds`.
 * On ARDELINK_CACHE_OK *answer is a new answer the caller releases with
 * ardelink_cached_answer_free; otherwise it is NULL. */
ARDELINK_API int ardelink_cache_find(ardelink_cache *cache, const char *address,
                                     int64_t max_age_seconds, ardelink_cached_answer **answer,
                                     char **error_text);

/* As ardelink_cache_find, for the answers kept for the servers of `who`:
 * ardelink_cache_store and the lookups of ardelink_lookups_create keep an
 * answer for the servers that were asked, and it serves only lookups that
 * ask the same ones. ardelink_cache_find finds only the answers of the
 * production servers. Whatever the servers, `who` is only read. */
ARDELINK_API int ardelink_cache_find_for(ardelink_cache *cache, const ardelink_who *who,
                                         const char *address, int64_t max_age_seconds,
                                         ardelink_cached_answer **answer, char **error_text);

/* Releases an answer of ardelink_cache_find or ardelink_cache_find_for.
 * NULL is allowed. */
ARDELINK_API void ardelink_cached_answer_free(ardelink_cached_answer *answer);

/* Keeps what `who` holds after its lookup of `address` ended with `status`
 * (the text ardelink_GetIPInfo returned), answered now. It reads
 * Organization with OrgJapan on and off and then sets OrgJapan to
 * `org_japan`, the caller's own setting. Call it on the thread of `who`,
 * before that thread's next lookup. */
ARDELINK_API int ardelink_cache_store(ardelink_cache *cache, ardelink_who *who,
                                      ardelink_bool org_japan, const char *address,
                                      const char *status, char **error_text);

/* As ardelink_cache_open, for an opener that reuses answers for at most
 * `max_age_seconds`: opening drops the answers ten times as old, at most
 * once a day (ardelink_cache_open counts the default age of a week). */
ARDELINK_API int ardelink_cache_open_aged(const char *path, int64_t max_age_seconds,
                                          ardelink_cache **cache, char **error_text);

/* How many answers of one status or one answering server. */
typedef struct ardelink_cache_count {
  char *text;  /* the status, or the registry's name (its server's host where
                  several registries asked share it; "" for none) */
  uint64_t count;
} ardelink_cache_count;

/* What a cache file holds. */
typedef struct ardelink_cache_stats {
  uint64_t answers;     /* kept answers, ranges and exact ones */
  uint64_t networks;    /* distinct ranges kept */
  int64_t file_bytes;   /* the file and its write-ahead log */
  int64_t oldest;       /* answered_at of the oldest and newest; 0 with none */
  int64_t newest;
  size_t status_count;  /* entries of by_status, in the order of their texts */
  ardelink_cache_count *by_status;
  size_t registry_count;
  ardelink_cache_count *by_registry;
} ardelink_cache_stats;

/* On ARDELINK_CACHE_OK *stats is new; release it with
 * ardelink_cache_stats_free. */
ARDELINK_API int ardelink_cache_stats_get(ardelink_cache *cache, ardelink_cache_stats **stats,
                                          char **error_text);
ARDELINK_API void ardelink_cache_stats_free(ardelink_cache_stats *stats);

/* Which answers ardelink_cache_list and ardelink_cache_prune take: those
 * that meet every condition set. Fill one with ardelink_cache_filter_init,
 * which sets none. */
typedef struct ardelink_cache_filter {
  int64_t older_than_seconds;    /* answered at least this long ago; -1: any */
  int64_t younger_than_seconds;  /* answered less than this long ago; -1: any */
  const char *const *statuses;   /* of one of these status texts ... */
  size_t status_count;
  ardelink_bool failed;          /* ... or, when ARDELINK_TRUE, of any status but
                                    "OK" and "NotFound" */
  const char *registry;          /* given by this registry name (ripe) or server
                                    host; NULL or "": any */
  const char *range_first;       /* for an address of this range (ends
                                    included; an address alone: both the same);
                                    NULL: any */
  const char *range_last;
} ardelink_cache_filter;

ARDELINK_API void ardelink_cache_filter_init(ardelink_cache_filter *filter);

/* The answers the filter takes (NULL: all), oldest first, without their
 * transcripts. On ARDELINK_CACHE_OK *answers is a new array of *count
 * answers (NULL for none); release it with ardelink_cached_answers_free.
 * A range that is not one is ARDELINK_CACHE_BAD_ARGUMENT. */
ARDELINK_API int ardelink_cache_list(ardelink_cache *cache, const ardelink_cache_filter *filter,
                                     ardelink_cached_answer ***answers, size_t *count,
                                     char **error_text);
ARDELINK_API void ardelink_cached_answers_free(ardelink_cached_answer **answers, size_t count);

/* Drops the answers the filter takes (it must not be NULL: see
 * ardelink_cache_clear), then makes the file small again. *dropped (may be
 * NULL) receives how many went. */
ARDELINK_API int ardelink_cache_prune(ardelink_cache *cache, const ardelink_cache_filter *filter,
                                      uint64_t *dropped, char **error_text);

/* Drops every answer and makes the file small again. */
ARDELINK_API int ardelink_cache_clear(ardelink_cache *cache, uint64_t *dropped,
                                      char **error_text);

/* --- Lookups through the library's lookup service ---
 *
 * The way the ardelink tool looks addresses up: the address checked (four
 * decimal numbers joined by dots, a zero-padded part decimal, or IPv6 in
 * any text form, an IPv4-mapped one as its IPv4 address; no zone id, no
 * prefix; blanks, tabs, CR, LF, VT and FF around it aside) and asked in
 * its canonical form, the answer cache first, one lookup at a time for the addresses of
 * one network (an IPv4 /16, an IPv6 /48), an address asked again in the
 * life of the handle answered as the first time, the bound on exchanges with one server, the keep rule (nothing is
 * kept of a lookup in which some registry could not be asked) and the
 * presentation rule (a NotFound that no registry answered is Unreachable;
 * a record without an answer shows no organisation, range, country or
 * server). Unlike ardelink_who, one handle may be used from any thread,
 * from many at once; its records belong to nobody but the caller. */

typedef struct ardelink_lookups ardelink_lookups;

/* How a lookup ended. */
typedef enum ardelink_status {
  ARDELINK_STATUS_OK = 0,              /* a registry answered with a range holding the address */
  ARDELINK_STATUS_NOT_FOUND = 1,       /* registries answered, none with such a range */
  ARDELINK_STATUS_UNREACHABLE = 2,     /* no registry could be asked at all */
  ARDELINK_STATUS_INVALID_ADDRESS = 3, /* not an address: nothing was sent */
  ARDELINK_STATUS_ERROR = 4,           /* the chain ended on a text of its own */
  ARDELINK_STATUS_FAILED = 5,          /* the lookup could not be run (memory ran out) */
  ARDELINK_STATUS_SPECIAL_PURPOSE = 6, /* a special-purpose address: answered with its block, not sent */
  ARDELINK_STATUS_REFUSED = 7          /* a registry refused to answer, no later one answered */
} ardelink_status;

/* What one lookup gave. Every text is UTF-8, ends with NUL and is never
 * NULL; whois_logs may hold NUL bytes, whois_logs_length counts its bytes. */
typedef struct ardelink_record {
  char *address;         /* as the caller gave it */
  char *query;           /* the canonical address asked; empty when none was */
  ardelink_status status;
  char *status_text;     /* "OK", "NotFound", "Unreachable", "Invalid Address",
                            "Special-Purpose", "Refused", or the text of
                            ARDELINK_STATUS_ERROR and ARDELINK_STATUS_FAILED */
  char *organization_jp; /* the Japanese name where JPNIC gives one */
  char *organization_en;
  char *range_start;
  char *range_end;
  char *country_code;
  char *country;         /* the Country text */
  char *whois_server;
  char *whois_logs;      /* empty unless asked for; every entry ends with a line feed */
  size_t whois_logs_length;
  ardelink_bool cached;  /* ARDELINK_TRUE: from the answer cache, not the registries */
  int64_t answered_at;   /* when the answer was given: seconds since 1970-01-01 00:00 UTC */
  char *trace_error;     /* why no trace file was written; empty here */
  int32_t exchanges_made;
  int32_t exchanges_answered;
  char *first_failure;   /* the first exchange that failed, or empty */
  ardelink_bool logs_cut; /* the transcript passed its bound and left entries out */
  char *skipped;         /* of an answer: the servers before it that could not be asked or
                            refused, joined by ","; empty when the whole chain was heard */
  /* Also read through ardelink_record_abuse_email and the two after it. */
  char *abuse_email;     /* the answering object's abuse mailbox as the registry wrote it */
  char *origin_as;       /* the AS that routes the range ("AS2497", several joined by " ") */
  char *as_name;         /* of an AS answer: the AS's name */
  char *transport;       /* how the answer came: "whois" (port 43) or "rdap" */
} ardelink_record;

/* The age up to which a kept answer is reused by default: 7 days. */
#define ARDELINK_DEFAULT_MAX_AGE_SECONDS ((int64_t)604800)
/* The most exchanges with one server at once that per_server may ask. */
#define ARDELINK_MOST_PER_SERVER 64u

/* A lookup service.
 * - `options`: the servers, the wait limit and the attempts, as for
 *   ardelink_create_with_options; NULL: the production servers and limits.
 * - `cache`: NULL for none. The service holds a share of the cache: the
 *   cache handle may be closed before the service is destroyed.
 * - `max_age_seconds`: kept answers older than this are not reused (0:
 *   none is); not negative.
 * - `per_server`: exchanges with one server at the same time, across all
 *   lookups of the service; 0 for no bound, more than
 *   ARDELINK_MOST_PER_SERVER counts as ARDELINK_MOST_PER_SERVER.
 * - `with_logs`: whether records carry the transcript (any value but 0).
 * NULL when `options` are refused, `max_age_seconds` is negative or memory
 * runs out. Release it with ardelink_lookups_destroy. */
ARDELINK_API ardelink_lookups *ardelink_lookups_create(const ardelink_options *options,
                                                       ardelink_cache *cache,
                                                       int64_t max_age_seconds,
                                                       uint32_t per_server,
                                                       ardelink_bool with_logs);

/* Whether the service sends special-purpose addresses (private use,
 * loopback, documentation, multicast, ...) to the registries after all
 * (any value but 0). By default it does not: their records are
 * ARDELINK_STATUS_SPECIAL_PURPOSE, with the block's name as organisation
 * and the block as range. Lookups that start after the call follow it; any
 * thread. NULL is allowed and does nothing. */
ARDELINK_API void ardelink_lookups_set_ask_special(ardelink_lookups *lookups, ardelink_bool ask);

/* Ends the service. NULL is allowed. No call on the handle may be under way
 * and the handle must not be used again. */
ARDELINK_API void ardelink_lookups_destroy(ardelink_lookups *lookups);

/* Looks `address` up, blocking the calling thread until the lookup ends. An
 * AS number ("AS2497") is looked up as one; its record's query is "AS2497"
 * and its range empty. A
 * NULL address reads as the empty text (an invalid address). Returns a new
 * record the caller owns and releases with ardelink_record_free; NULL only
 * when `lookups` is NULL or memory runs out. */
ARDELINK_API ardelink_record *ardelink_lookups_lookup(ardelink_lookups *lookups,
                                                      const char *address);

/* Looks the `count` addresses up, up to `jobs` (at least 1) at once on
 * threads of the library, and blocks until all have ended. On success
 * returns 0 and records[i] is the new record of addresses[i] (in input
 * order), each owned by the caller and released with ardelink_record_free;
 * a NULL address reads as the empty text. Returns -1, with every
 * records[i] NULL, when `lookups` is NULL, `addresses` or `records` is NULL
 * while `count` is not 0, or memory runs out. */
ARDELINK_API int ardelink_lookups_lookup_many(ardelink_lookups *lookups,
                                              const char *const *addresses, size_t count,
                                              uint32_t jobs, ardelink_record **records);

/* Why the service stopped using its cache (a file damaged while in use,
 * say), once: a new string the caller releases with ardelink_free_string.
 * NULL when there is nothing (more) to tell, `lookups` is NULL, or memory
 * runs out. The service goes on without the cache. */
ARDELINK_API char *ardelink_lookups_take_warning(ardelink_lookups *lookups);

/* Releases a record and every text in it. NULL is allowed. */
ARDELINK_API void ardelink_record_free(ardelink_record *record);

/* The record's range as the one prefix it is ("192.0.2.0/24",
 * "2001:db8::/32"): a new string the caller releases with
 * ardelink_free_string, empty when the record holds no answer or its range
 * is not one prefix. NULL when `record` is NULL or memory runs out. */
ARDELINK_API char *ardelink_record_prefix(const ardelink_record *record);

/* 4 or 6: the family of the address asked (an IPv4-mapped IPv6 address is
 * IPv4); 0 when the address given is no address or `record` is NULL. */
ARDELINK_API int ardelink_record_family(const ardelink_record *record);

/* The answering object's abuse mailbox as the registry wrote it, the
 * range's origin AS ("AS2497", several joined by " ") and, of an AS answer,
 * the AS's name: texts of the record, valid until ardelink_record_free and
 * not to be released on their own; empty when the answer gave none, NULL
 * when `record` is NULL. Every value of a record comes without the blanks,
 * tabs, CR, LF, VT and FF around it; the transcript is as it was sent. */
ARDELINK_API const char *ardelink_record_abuse_email(const ardelink_record *record);
ARDELINK_API const char *ardelink_record_origin_as(const ardelink_record *record);
ARDELINK_API const char *ardelink_record_as_name(const ardelink_record *record);
/* "whois" or "rdap": how the record's answer came. */
ARDELINK_API const char *ardelink_record_transport(const ardelink_record *record);

#ifdef __cplusplus
}
#endif

#endif
