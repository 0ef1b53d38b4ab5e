/* Loads the built SDK core library with the system's loader and drives its C
 * interface the way a host does. Usage: qv-sdk-lib-core-harness <library>. */
#define _GNU_SOURCE
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int32_t (*export_fn)(const uint8_t*, size_t, uint8_t**, size_t*, size_t*);
typedef char* (*get_session_fn)(uint64_t, void*);
typedef uint8_t (*stl_fn)(void*);

static export_fn p_init_client, p_invoke, p_release_client;
static void (*p_register_get_session)(get_session_fn, void*);
static void (*p_register_is_stl_v2_enabled)(stl_fn, void*);
static void (*p_unregister_host_callbacks)(void);

static atomic_int failures;

#define CHECK(cond, ...)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      ++failures;                                                              \
      fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                                            \
      fputc('\n', stderr);                                                     \
    }                                                                          \
  } while (0)

enum which { INIT, INVOKE, RELEASE };

struct answer {
  int32_t code;
  char* text; /* NUL-terminated copy */
  size_t len, cap;
  uintptr_t ptr;
};

static export_fn fn_of(enum which w) {
  return w == INIT ? p_init_client : w == INVOKE ? p_invoke : p_release_client;
}

static struct answer call_n(enum which w, const char* in, size_t n) {
  struct answer a = {0};
  uint8_t* out = NULL;
  a.code = fn_of(w)((const uint8_t*)in, n, &out, &a.len, &a.cap);
  a.ptr = (uintptr_t)out;
  a.text = calloc(a.len + 1, 1);
  if (a.len) memcpy(a.text, out, a.len);
  if (a.cap != 0) free(out); /* the process heap */
  return a;
}

static struct answer call(enum which w, const char* in) { return call_n(w, in, strlen(in)); }

#define VSR(ref) \
  "{\"name\":\"ValidateSecretReference\",\"parameters\":{\"secret_reference\":\"" ref "\"}}"
#define REQ(op) "{\"invocation\":{\"parameters\":" op "}}"
#define RECIPE(r) "{\"name\":\"GeneratePassword\",\"parameters\":{\"recipe\":" r "}}"
#define INTERNAL(msg) "{\"name\":\"Internal\",\"message\":\"" msg "\"}"
#define INVALID_CONFIG(msg)                                                               \
  "{\"name\":\"InvalidConfiguration\",\"message\":\"invalid user input: encountered the " \
  "following errors: " msg "\"}"
#define NO_VARIANT "data did not match any variant of untagged enum Invocation at line 1 column "
/* The invocation failed both forms; reported after its closing brace, the end of the request. */
#define AT_END NULL

#define AUTH_FIELDS(token, name)                                                                 \
  "\"serviceAccountToken\":\"" token                                                             \
  "\",\"programmingLanguage\":\"C\",\"sdkVersion\":\"1.0.0\","                                   \
  "\"integrationName\":\"" name                                                                  \
  "\",\"integrationVersion\":\"1.0\",\"requestLibraryName\":\"curl\","                           \
  "\"requestLibraryVersion\":\"8\",\"os\":\"linux\",\"osVersion\":\"6\",\"architecture\":\"x86_" \
  "64\""
#define QV_UA "1|SDK|81228025|dev|||lib|1|os|1|x86"
#define INJECTED(ua, client)                                                        \
  "{\"qvUserAgent\":\"" ua "\",\"userAgent\":\"ua\",\"xMarrowindClient\":\"" client \
  "\",\"signInAddress\":\"my.example\"}"

/* "qvs_abc" has the prefix but no readable document after it. */
#define TOKEN_UNREADABLE                                                                   \
  "{\"name\":\"ServiceAccountTokenParsing\",\"message\":\"invalid service account token, " \
  "please make sure you provide a valid service account token as parameter:  service "     \
  "account deserialization failed, please create another token\"}"
#define STL_MISSING                                                                               \
  "{\"name\":\"Auth\",\"message\":\"authentication error: something went wrong when calling the " \
  "registered is_stl_v2_enabled function.\"}"

struct text_case {
  enum which which;
  const char* input;
  int32_t code;
  const char* answer;
};

/* Every case is matched against the whole answer text. */
static const struct text_case kTextCases[] = {
    /* Envelope and reader failures. */
    {INVOKE, "", -1, "EOF while parsing a value at line 1 column 0"},
    {INVOKE, "\xff\xfe", -2, "invalid string passed as input"},
    {INVOKE, "{}", -1, "missing field `invocation` at line 1 column 2"},
    {INVOKE, "[]", -1,
     "invalid length 0, expected struct InvokeParameters with 1 element at line 1 column 2"},
    {INVOKE, "5", -1,
     "invalid type: integer `5`, expected struct InvokeParameters at line 1 column 1"},
    {INVOKE, "{\"invocation\":{} }", -1, NO_VARIANT "18"},
    {INVOKE, "[{}]", -1, NO_VARIANT "4"},
    {INVOKE, "[" REQ(VSR("qv://v/i/f")) ",", -1, NO_VARIANT "113"},
    {INVOKE, "[{\"parameters\":" VSR("qv://v/i/f") "},{}]", -1,
     "trailing characters at line 1 column 99"},
    {INVOKE, REQ(VSR("qv://v/i/f")) " x", -1, "trailing characters at line 1 column 113"},
    {INVOKE, "{\"invocation\":{\"parameters\":" VSR("qv://v/i/f") "},\"invocation\":1}", -1,
     "duplicate field `invocation` at line 1 column 123"},
    {INVOKE, "{\"invocation\":{\"parameters\":[0,{\"secret_reference\":\"qv://v/i/f\"},]}}", -1,
     "trailing comma at line 1 column 66"},
    {INVOKE, "{\"invocation\":{\"x\":1e400}}", -1, "number out of range at line 1 column 24"},
    {INVOKE, "{\"other\":1e400,\"invocation\":{\"parameters\":" VSR("qv://v/i/f") "}}", 0, ""},
    /* Forms and operation choice. */
    {INVOKE, REQ(VSR("qv://v/i/f")), 0, ""},
    {INVOKE, " \t\r\n[{\"parameters\":" VSR("qv://v/i/f") "}] \n", 0, ""},
    {INVOKE,
     "{\"a\":[{}],\"invocation\":{\"x\":null,\"parameters\":{\"parameters\":{\"secret_reference\":"
     "\"qv://v/i/f\",\"y\":[1]},"
     "\"z\":0,\"name\":\"ValidateSecretReference\"}},\"b\":2}",
     0, ""},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":{\"ValidateSecretReference\":null},\"parameters\":{"
     "\"secret_reference\":\"qv://v/i/f\"}}}}",
     0, ""},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":{\"ValidateSecretReference\":{}},\"parameters\":{"
     "\"secret_reference\":\"qv://v/i/f\"}}}}",
     -1, AT_END},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":0,\"parameters\":{\"secret_reference\":\"qv://v/i/"
     "f\"}}}}",
     -1, AT_END},
    {INVOKE, "{\"invocation\":{\"parameters\":[0,{\"secret_reference\":\"qv://v/i/f\"}]}}", 0, ""},
    {INVOKE, "{\"invocation\":{\"parameters\":[2,{\"secret_reference\":\"qv://v/i/f\"}]}}", -1,
     AT_END},
    /* In the array form the tag is a name or an index, never a one-key map. */
    {INVOKE,
     "{\"invocation\":{\"parameters\":[{\"ValidateSecretReference\":null},{\"secret_reference\":"
     "\"qv://v/i/f\"}]}}",
     -1, AT_END},
    {INVOKE,
     "{\"invocation\":{\"parameters\":[\"ValidateSecretReference\",{\"secret_reference\":\"qv://v/"
     "i/f\"}]}}",
     0, ""},
    /* A control character in a skipped member is placed before it. */
    {INVOKE, "{\"x\":\"a\tb\",\"invocation\":1}", -1,
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
    {INVOKE, "{\"x\":\"a\nb\",\"invocation\":1}", -1,
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":\"Validate\\u0053ecretReference\",\"parameters\":{"
     "\"secret_reference\":\"qv://v/i/f\"}}}}",
     0, ""},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":\"validateSecretReference\",\"parameters\":{"
     "\"secret_reference\":\"qv://v/i/f\"}}}}",
     -1, AT_END},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":\"ValidateSecretReference\",\"parameters\":{"
     "\"secret_reference\":null}}}}",
     -1, AT_END},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":\"ValidateSecretReference\",\"parameters\":[\"qv://"
     "v/i/f\"]}}}",
     -1, AT_END},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":\"ValidateSecretReference\",\"name\":"
     "\"GeneratePassword\",\"parameters\":{\"secret_reference\":\"qv://v/i/f\"}}}}",
     -1, AT_END},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":\"GeneratePassword\",\"parameters\":{\"recipe\":"
     "\"Pin\"}}}}",
     -1, AT_END},
    {INVOKE, "{\"invocation\":{\"clientId\":3,\"parameters\":" VSR("qv://v/i/f") "}}", 0, ""},
    {INVOKE,
     "{\"invocation\":{\"parameters\":{\"name\":\"ItemsGet\",\"parameters\":{\"vault_id\":\"v\","
     "\"item_id\":\"i\"}}}}",
     -1, AT_END},
    {INVOKE,
     "{\"invocation\":{\"clientId\":7,\"parameters\":{\"name\":\"ItemsGet\",\"parameters\":{"
     "\"vault_id\":\"v\",\"item_id\":\"i\"}}}}",
     -1, INTERNAL("invalid client id")},
    {INVOKE,
     "{\"invocation\":{\"clientId\":18446744073709551615,\"parameters\":[2,{\"vault_id\":\"v\","
     "\"item_id\":\"i\"}]}}",
     -1, INTERNAL("invalid client id")},
    /* Every record is read before the client is looked up. */
    {INVOKE, "{\"invocation\":{\"clientId\":18446744073709551615,\"parameters\":[2,{}]}}", -1,
     AT_END},
    {INVOKE,
     "{\"invocation\":{\"clientId\":7,\"parameters\":{\"name\":\"ItemsGet\",\"parameters\":{"
     "\"vault_id\":\"v\",\"item_id\":5}}}}",
     -1, AT_END},
    {INVOKE,
     "{\"invocation\":{\"clientId\":7,\"parameters\":{\"name\":\"VaultsList\",\"parameters\":{}}}}",
     -1, INTERNAL("invalid client id")},
    {INVOKE,
     "{\"invocation\":{\"clientId\":7,\"parameters\":{\"name\":\"ItemsGet\",\"parameters\":[\"v\","
     "\"i\"]}}}",
     -1, AT_END},
    {INVOKE, "{\"invocation\":{\"clientId\":18446744073709551616,\"parameters\":[2,{}]}}", -1,
     AT_END},
    {INVOKE, "{\"invocation\":{\"clientId\":-1,\"parameters\":[2,{}]}}", -1, AT_END},
    {INVOKE, "{\"invocation\":{\"clientId\":1.0,\"parameters\":[2,{}]}}", -1, AT_END},
    {INVOKE, "{\"invocation\":{\"clientId\":\"1\",\"parameters\":[2,{}]}}", -1, AT_END},
    {INVOKE, "{\"invocation\":{\"clientId\":1,\"parameters\":[29,{}]}}", -1, AT_END},
    /* ValidateSecretReference refusals. */
    {INVOKE, REQ(VSR("QV://v/i/f")), -1,
     "{\"name\":\"ParsingSecretReference\",\"message\":\"the secret reference could not be parsed: "
     "secret reference is not prefixed with \\\"qv://\\\"\"}"},
    {INVOKE, REQ(VSR("qv://v/i$")), -1,
     "{\"name\":\"ParsingSecretReference\",\"message\":\"the secret reference could not be parsed: "
     "invalid character in secret reference: secret references must only contain alphanumeric, _, "
     ". or - characters\"}"},
    {INVOKE, REQ(VSR("qv://v/i/f?attribute=TOTP")), -1,
     "{\"name\":\"ParsingSecretReference\",\"message\":\"the secret reference could not be parsed: "
     "secret reference has invalid query parameter value}\"}"},
    {INVOKE, REQ(VSR("qv://v/i")), -1,
     "{\"name\":\"ParsingSecretReference\",\"message\":\"the secret reference could not be parsed: "
     "secret reference has invalid format - must be "
     "\\\"qv://<vault>/<item>/[section/]field[?attribute=<attribute-value>]\\\"\"}"},
    /* Recipe limits. */
    {INVOKE,
     REQ(RECIPE("{\"type\":\"Random\",\"parameters\":{\"includeDigits\":true,\"includeSymbols\":"
                "true,\"length\":7}}")),
     -1, INVALID_CONFIG("Password length must be between 8 and 100")},
    {INVOKE,
     REQ(RECIPE("{\"type\":\"Random\",\"parameters\":{\"includeDigits\":true,\"includeSymbols\":"
                "true,\"length\":101}}")),
     -1, INVALID_CONFIG("Password length must be between 8 and 100")},
    {INVOKE, REQ(RECIPE("[1,{\"length\":3}]")), -1,
     INVALID_CONFIG("PIN length must be between 4 and 12")},
    {INVOKE, REQ(RECIPE("{\"parameters\":{\"length\":13},\"type\":\"Pin\"}")), -1,
     INVALID_CONFIG("PIN length must be between 4 and 12")},
    {INVOKE,
     REQ(RECIPE("{\"type\":\"Memorable\",\"parameters\":{\"separatorType\":\"hyphens\","
                "\"capitalize\":true,\"wordListType\":\"fullWords\",\"wordCount\":2}}")),
     -1, INVALID_CONFIG("Word count must be between 3 and 15")},
    {INVOKE, REQ(RECIPE("{\"type\":\"Pin\",\"parameters\":{\"length\":8.0}}")), -1, AT_END},
    {INVOKE, REQ(RECIPE("{\"type\":\"Pin\",\"parameters\":{\"length\":-8}}")), -1, AT_END},
    {INVOKE, REQ(RECIPE("{\"type\":\"pin\",\"parameters\":{\"length\":8}}")), -1, AT_END},
    {INVOKE, REQ(RECIPE("[3,{\"length\":8}]")), -1, AT_END},
    {INVOKE,
     REQ(RECIPE("{\"type\":\"Random\",\"parameters\":{\"includeDigits\":true,\"length\":8}}")), -1,
     AT_END},
    {INVOKE,
     REQ(RECIPE("{\"type\":\"Memorable\",\"parameters\":[\"hyphens\",true,\"fullWords\",5]}")), -1,
     AT_END},
    {INVOKE,
     REQ(RECIPE("{\"type\":\"Memorable\",\"parameters\":{\"separatorType\":\"hyphens\","
                "\"capitalize\":true,\"wordListType\":{\"syllables\":true},\"wordCount\":5}}")),
     -1, AT_END},

    /* release_client. */
    {RELEASE, "", -1, "EOF while parsing a value at line 1 column 0"},
    {RELEASE, "\xff\xfe", -2, "internal: invalid string passed as input"},
    {RELEASE, " 5 ", -1, INTERNAL("internal error: Could not drop SDK client. Invalid client ID")},
    {RELEASE, "-1", -1, "invalid value: integer `-1`, expected u64 at line 1 column 2"},
    {RELEASE, "1.5", -1, "invalid type: floating point `1.5`, expected u64 at line 1 column 3"},
    {RELEASE, "\"1\"", -1, "invalid type: string \"1\", expected u64 at line 1 column 3"},
    {RELEASE, "1 x", -1, "trailing characters at line 1 column 3"},

    /* init_client reading and checks. */
    {INIT, "\xff", -2, "invalid string passed as input"},
    {INIT, "", -1, "EOF while parsing a value at line 1 column 0"},
    {INIT, "{}", -1, "data did not match any variant of untagged enum ClientConfig"},
    {INIT, "{\"qvUserAgent\":\"x\"} x", -1,
     "data did not match any variant of untagged enum ClientConfig"},
    {INIT, "{" AUTH_FIELDS("", "app") "}", -1,
     INVALID_CONFIG("one authentication method must be specified")},
    {INIT, "{" AUTH_FIELDS("qvs_abc", "app") "} \n", -1, TOKEN_UNREADABLE},
    {INIT, "{" AUTH_FIELDS("qvs_abc", "app") "}\n x", -1, "trailing characters at line 2 column 2"},
    {INIT, "[\"qvs_abc\",\"C\",\"1\",\"app\",\"1\",\"curl\",\"8\",\"linux\",\"6\",\"x86\",null]",
     -1, TOKEN_UNREADABLE},
    {INIT, "[\"qvs_abc\",\"C\",\"1\",\"app\",\"1\",\"curl\",\"8\",\"linux\",\"6\",\"x86\"]", -1,
     "data did not match any variant of untagged enum ClientConfig"},
    {INIT, "{" AUTH_FIELDS("abc", "app") "}", -1,
     INVALID_CONFIG("service account token had invalid format")},
    {INIT, "{" AUTH_FIELDS("qvs_abc", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") "}", -1,
     INVALID_CONFIG("integration name was too long. Max allowed: 40 chars")},
    {INIT, "{" AUTH_FIELDS("qvs_abc", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") "}", -1,
     TOKEN_UNREADABLE},
    {INIT, "{" AUTH_FIELDS("qvs_abc", "my app!?") "}", -1,
     INVALID_CONFIG("integration name contained unallowed char: '!'; integration name contained "
                    "unallowed char: '?'")},
    {INIT, "{" AUTH_FIELDS("qvs_abc", "caf\xc3\xa9") "}", -1,
     INVALID_CONFIG("integration name contained unallowed char: '\xc3\xa9'")},
    {INIT,
     "{\"serviceAccountToken\":\"qvs_a\",\"programmingLanguage\":\"C\",\"sdkVersion\":\"1\","
     "\"integrationName\":\"\","
     "\"integrationVersion\":\"\",\"requestLibraryName\":\"c\",\"requestLibraryVersion\":\"8\","
     "\"os\":\"l\","
     "\"osVersion\":\"6\",\"architecture\":\"x\"}",
     -1,
     INVALID_CONFIG("integration name was not specified; integration version was not specified")},
    {INIT,
     "{" AUTH_FIELDS(
         "qvs_abc",
         "app") ",\"workloadDetails\":{\"customerManagedSecret\":\"s\",\"workloadUuid\":\"u\"}}",
     -1, INVALID_CONFIG("cannot specify both customer_managed_secret and service_account_token")},
    {INIT,
     "{" AUTH_FIELDS(
         "", "app") ",\"workloadDetails\":{\"customerManagedSecret\":\"\",\"workloadUuid\":\"\"}}",
     -1,
     INVALID_CONFIG("customer_managed_secret must not be empty; workload_uuid must not be empty")},
    {INIT, "{" AUTH_FIELDS("", "app") ",\"workloadDetails\":[\"s\",\"u\"]}", -1,
     INVALID_CONFIG("both oidc_fetcher and workload_details must be provided together")},
    {INIT, INJECTED("1|2|3|4|5|6|7|8|9|10", "a/b"), -1,
     INVALID_CONFIG("qv_user_agent has invalid format")},
    {INIT, INJECTED("1|2|3|4|5|6|7|8|9|10|11|12", "a/b/c"), -1,
     INVALID_CONFIG("qv_user_agent has invalid format; x_marrowind_client has invalid format")},
    {INIT, INJECTED("||||||||||", "a/b"), -1, STL_MISSING},
    {INIT, INJECTED(QV_UA, "Quorvane SDK/1.0"), -1, STL_MISSING},
};

static void run_text_cases(void) {
  for (size_t i = 0; i < sizeof kTextCases / sizeof kTextCases[0]; ++i) {
    const struct text_case* c = &kTextCases[i];
    struct answer a = call(c->which, c->input);
    char at_end[128];
    if (!c->answer) snprintf(at_end, sizeof at_end, NO_VARIANT "%zu", strlen(c->input));
    const char* want = c->answer ? c->answer : at_end;
    CHECK(a.code == c->code, "case %zu (%s): code %d, want %d (answer %s)", i, c->input, a.code,
          c->code, a.text);
    CHECK(strcmp(a.text, want) == 0, "case %zu (%s):\n  got  %s\n  want %s", i, c->input, a.text,
          want);
    if (a.len == 0)
      CHECK(a.ptr == 1 && a.cap == 0, "case %zu: empty answer is pointer 1, capacity 0", i);
    if (a.code != 0) CHECK(a.cap == a.len, "case %zu: failure answers have capacity = length", i);
    free(a.text);
  }
}

static void null_arguments_are_refused(void) {
  static const char kReq[] = REQ(VSR("qv://v/i/f"));
  for (int w = INIT; w <= RELEASE; ++w) {
    uint8_t* out = (uint8_t*)0x55;
    size_t len = 77, cap = 88;
    CHECK(fn_of(w)(NULL, 0, &out, &len, &cap) == -2, "null input");
    CHECK(fn_of(w)((const uint8_t*)kReq, strlen(kReq), NULL, &len, &cap) == -2,
          "null pointer slot");
    CHECK(fn_of(w)((const uint8_t*)kReq, strlen(kReq), &out, NULL, &cap) == -2, "null length slot");
    CHECK(fn_of(w)((const uint8_t*)kReq, strlen(kReq), &out, &len, NULL) == -2,
          "null capacity slot");
    CHECK(out == (uint8_t*)0x55 && len == 77 && cap == 88, "slots untouched");
  }
}

/* ---- generated passwords ---- */

static int only_of(const char* s, size_t n, const char* set) {
  for (size_t i = 0; i < n; ++i)
    if (!strchr(set, s[i])) return 0;
  return 1;
}
static int any_of(const char* s, size_t n, const char* set) {
  for (size_t i = 0; i < n; ++i)
    if (strchr(set, s[i])) return 1;
  return 0;
}

#define LOWER "abcdefghijklmnopqrstuvwxyz"
#define UPPER "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
#define DIGITS "0123456789"
#define SYMBOLS "!@#$%^&*.-_"

struct recipe_case {
  const char* recipe;
  size_t min_len, max_len;
  const char* allowed;
  const char* required[3]; /* each set must appear */
  const char* forbidden;   /* no character of it may appear */
};

static const struct recipe_case kRecipes[] = {
    {"{\"type\":\"Random\",\"parameters\":{\"includeDigits\":true,\"includeSymbols\":true,"
     "\"length\":32}}",
     32,
     32,
     LOWER UPPER DIGITS SYMBOLS,
     {LOWER UPPER, DIGITS, SYMBOLS},
     ""},
    {"{\"type\":\"Random\",\"parameters\":{\"includeDigits\":false,\"includeSymbols\":false,"
     "\"length\":8}}",
     8,
     8,
     LOWER UPPER,
     {LOWER UPPER},
     DIGITS SYMBOLS},
    {"[2,{\"length\":100,\"includeSymbols\":false,\"includeDigits\":true}]",
     100,
     100,
     LOWER UPPER DIGITS,
     {DIGITS},
     SYMBOLS},
    {"{\"type\":\"Pin\",\"parameters\":{\"length\":4}}", 4, 4, DIGITS, {DIGITS}, ""},
    {"{\"parameters\":{\"length\":12,\"includeDigits\":true},\"type\":\"Pin\"}",
     12,
     12,
     DIGITS,
     {DIGITS},
     ""},
    {"{\"type\":\"Memorable\",\"parameters\":{\"separatorType\":\"hyphens\",\"capitalize\":false,"
     "\"wordListType\":\"threeLetters\",\"wordCount\":3}}",
     11,
     11,
     LOWER "-",
     {"-"},
     UPPER},
    {"[0,{\"separatorType\":{\"spaces\":null},\"capitalize\":true,\"wordListType\":{\"fullWords\":"
     "null},\"wordCount\":15}]",
     15 * 4 + 14,
     15 * 16,
     LOWER UPPER " ",
     {UPPER, " "},
     DIGITS},
    {"{\"type\":\"Memorable\",\"parameters\":{\"separatorType\":\"digits\",\"capitalize\":false,"
     "\"wordListType\":\"syllables\",\"wordCount\":4}}",
     4 * 2 + 3,
     4 * 3 + 3,
     LOWER DIGITS,
     {DIGITS},
     UPPER},
};

static void generated_passwords_satisfy_their_recipes(void) {
  static const char kPrefix[] = "{\"password\":\"";
  for (size_t i = 0; i < sizeof kRecipes / sizeof kRecipes[0]; ++i) {
    const struct recipe_case* c = &kRecipes[i];
    char req[1024];
    snprintf(req, sizeof req,
             "{\"invocation\":{\"parameters\":{\"name\":\"GeneratePassword\",\"parameters\":{"
             "\"recipe\":%s}}}}",
             c->recipe);
    for (int round = 0; round < 20; ++round) {
      struct answer a = call(INVOKE, req);
      CHECK(a.code == 0, "recipe %zu: code %d answer %s", i, a.code, a.text);
      size_t n = a.len;
      int shaped = n > strlen(kPrefix) + 2 && strncmp(a.text, kPrefix, strlen(kPrefix)) == 0 &&
                   a.text[n - 2] == '"' && a.text[n - 1] == '}';
      CHECK(shaped, "recipe %zu: answer %s", i, a.text);
      if (shaped) {
        const char* pw = a.text + strlen(kPrefix);
        size_t len = n - strlen(kPrefix) - 2;
        CHECK(len >= c->min_len && len <= c->max_len, "recipe %zu: length %zu of %s", i, len, pw);
        CHECK(only_of(pw, len, c->allowed), "recipe %zu: %.*s", i, (int)len, pw);
        for (int k = 0; k < 3 && c->required[k]; ++k)
          CHECK(any_of(pw, len, c->required[k]), "recipe %zu: %.*s lacks one of %s", i, (int)len,
                pw, c->required[k]);
        CHECK(!any_of(pw, len, c->forbidden), "recipe %zu: %.*s", i, (int)len, pw);
      }
      free(a.text);
    }
  }
}

/* ---- host callbacks ---- */

static atomic_int stl_calls;
static void* stl_seen_context;

static uint8_t stl_answer_two(void* context) {
  ++stl_calls;
  stl_seen_context = context;
  return 2;
}

static atomic_int nested_code;
static char nested_answer[256];

/* Calls back into the library from inside the callback. */
static uint8_t stl_reenters(void* context) {
  (void)context;
  struct answer a = call(INVOKE, REQ(VSR("qv://v/i/f")));
  nested_code = a.code;
  snprintf(nested_answer, sizeof nested_answer, "%s", a.text);
  free(a.text);
  /* Registering from inside a callback must not deadlock. */
  p_register_is_stl_v2_enabled(stl_answer_two, (void*)0x1234);
  return 0;
}

/* An answer that is a client id: decimal digits only. */
static int is_client_id(const struct answer* a) {
  if (a->code != 0 || !a->text || !a->text[0]) return 0;
  for (const char* p = a->text; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  return 1;
}

static void release_answered_client(struct answer* a) {
  if (is_client_id(a)) {
    struct answer r = call(RELEASE, a->text);
    CHECK(r.code == 0, "release of client %s: %s", a->text, r.text);
    free(r.text);
  }
  free(a->text);
}

static void callbacks_are_called_with_their_context(void) {
  static const char kInjected[] = INJECTED(QV_UA, "Quorvane SDK/1.0");
  int context_value = 0;
  p_register_is_stl_v2_enabled(stl_answer_two, &context_value);
  /* An injected session is not asked for at creation: the client is made. */
  struct answer a = call(INIT, kInjected);
  CHECK(is_client_id(&a), "injected config passes the switch: %s", a.text);
  CHECK(stl_calls == 1 && stl_seen_context == &context_value, "callback got its context");
  release_answered_client(&a);

  /* A null context is still a context. */
  p_register_is_stl_v2_enabled(stl_answer_two, NULL);
  a = call(INIT, kInjected);
  CHECK(is_client_id(&a) && stl_calls == 2 && stl_seen_context == NULL, "null context: %s", a.text);
  release_answered_client(&a);

  /* A token that does not read never reaches the switch. */
  a = call(INIT, "{" AUTH_FIELDS("qvs_abc", "app") "}");
  CHECK(strcmp(a.text, TOKEN_UNREADABLE) == 0 && stl_calls == 2, "service account: %s", a.text);
  free(a.text);

  p_register_is_stl_v2_enabled(stl_reenters, NULL);
  a = call(INIT, kInjected);
  CHECK(nested_code == -1, "nested invoke answers -1, got %d", (int)nested_code);
  CHECK(
      strcmp(nested_answer,
             INTERNAL("init_client and invoke cannot be called from inside a host callback")) == 0,
      "nested answer %s", nested_answer);
  CHECK(is_client_id(&a), "outer call goes on: %s", a.text);
  release_answered_client(&a);
  /* The callback replaced itself. */
  a = call(INIT, kInjected);
  CHECK(stl_seen_context == (void*)0x1234, "re-registered from inside the callback");
  release_answered_client(&a);

  p_unregister_host_callbacks();
  a = call(INIT, kInjected);
  CHECK(strcmp(a.text, STL_MISSING) == 0, "after unregistering: %s", a.text);
  free(a.text);

  /* A null callback with a context leaves no callback. */
  p_register_is_stl_v2_enabled(NULL, &context_value);
  a = call(INIT, kInjected);
  CHECK(strcmp(a.text, STL_MISSING) == 0, "null callback: %s", a.text);
  free(a.text);
  p_register_get_session(NULL, NULL);
  p_unregister_host_callbacks();
}

/* The request's own object is level 1: arrays inside the invocation may reach
 * level 127; the bracket that opens level 128 fails. Other members of the
 * request are checked for syntax only, at any depth. */
static void nesting_is_limited_inside_the_invocation(void) {
  static const char kHead[] = "{\"invocation\":{\"parameters\":" VSR("qv://v/i/f") ",\"x\":";
  for (int arrays = 125; arrays <= 126; ++arrays) {
    char req[1024];
    size_t n = (size_t)snprintf(req, sizeof req, "%s", kHead);
    for (int i = 0; i < arrays; ++i) req[n++] = '[';
    for (int i = 0; i < arrays; ++i) req[n++] = ']';
    n += (size_t)snprintf(req + n, sizeof req - n, "}}");
    struct answer a = call_n(INVOKE, req, n);
    if (arrays == 125) {
      CHECK(a.code == 0, "level 127 reads: %s", a.text);
    } else {
      char want[128];
      snprintf(want, sizeof want, "recursion limit exceeded at line 1 column %zu",
               strlen(kHead) + 126);
      CHECK(a.code == -1 && strcmp(a.text, want) == 0, "level 128: %s, want %s", a.text, want);
    }
    free(a.text);
  }
  char deep[1024];
  size_t n = (size_t)snprintf(deep, sizeof deep, "{\"other\":");
  for (int i = 0; i < 300; ++i) deep[n++] = '[';
  for (int i = 0; i < 300; ++i) deep[n++] = ']';
  n += (size_t)snprintf(deep + n, sizeof deep - n,
                        ",\"invocation\":{\"parameters\":" VSR("qv://v/i/f") "}}");
  struct answer a = call_n(INVOKE, deep, n);
  CHECK(a.code == 0, "deep skipped member: %s", a.text);
  free(a.text);
}

/* Damaged requests and configurations never crash the library: every prefix,
 * and every single byte replaced by a character that changes the syntax. */
static void damaged_inputs_answer_cleanly(void) {
  static const struct {
    enum which which;
    const char* text;
  } kSeeds[] = {
      {INVOKE,
       "{\"invocation\":{\"clientId\":1,\"parameters\":{\"name\":\"GeneratePassword\","
       "\"parameters\":"
       "{\"recipe\":[0,{\"separatorType\":{\"digits\":null},\"capitalize\":true,\"wordListType\":"
       "\"syllables\",\"wordCount\":3}]}}}}"},
      {INVOKE, "[{\"parameters\":[0,{\"secret_reference\":\"qv://v/i/s/f?attribute=otp\"}]}]"},
      {INIT, "{" AUTH_FIELDS("qvs_abc", "app") ",\"workloadDetails\":[\"s\",\"u\"]}"},
      {INIT, INJECTED(QV_UA, "a/b")},
      {RELEASE, " 18446744073709551615 "},
  };
  static const char kBytes[] = "{}[],:\"\\ 0-.e\x01\x80\xff";
  for (size_t s = 0; s < sizeof kSeeds / sizeof kSeeds[0]; ++s) {
    const char* text = kSeeds[s].text;
    size_t n = strlen(text);
    char* copy = malloc(n + 1);
    for (size_t cut = 0; cut <= n; ++cut) {
      struct answer a = call_n(kSeeds[s].which, text, cut);
      CHECK(a.code == 0 || a.code == -1 || a.code == -2, "seed %zu cut %zu: code %d", s, cut,
            a.code);
      free(a.text);
    }
    for (size_t at = 0; at < n; ++at) {
      for (size_t b = 0; b < sizeof kBytes - 1; ++b) {
        memcpy(copy, text, n + 1);
        copy[at] = kBytes[b];
        struct answer a = call_n(kSeeds[s].which, copy, n);
        CHECK(a.code == 0 || a.code == -1 || a.code == -2, "seed %zu at %zu: code %d", s, at,
              a.code);
        CHECK(a.code != -1 || a.len > 0, "seed %zu at %zu: a failure has a text", s, at);
        free(a.text);
      }
    }
    free(copy);
  }
}

/* ---- threads ---- */

static void* invoke_many(void* arg) {
  (void)arg;
  for (int i = 0; i < 200; ++i) {
    struct answer a = call(INVOKE, REQ(RECIPE("{\"type\":\"Pin\",\"parameters\":{\"length\":6}}")));
    if (a.code != 0 || a.len != strlen("{\"password\":\"123456\"}")) ++failures;
    free(a.text);
    a = call(RELEASE, "42");
    if (a.code != -1) ++failures;
    free(a.text);
  }
  return NULL;
}

static void threads_call_at_once(void) {
  pthread_t threads[8];
  for (int i = 0; i < 8; ++i) pthread_create(&threads[i], NULL, invoke_many, NULL);
  for (int i = 0; i < 8; ++i) pthread_join(threads[i], NULL);
}

#ifdef _WIN32
static void* open_library(const char* path) { return (void*)LoadLibraryA(path); }
static void* symbol(void* lib, const char* name) {
  return (void*)GetProcAddress((HMODULE)lib, name);
}
static const char* load_error(void) { return "LoadLibrary failed"; }
#else
static void* open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* symbol(void* lib, const char* name) { return dlsym(lib, name); }
static const char* load_error(void) { return dlerror(); }
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <library>\n", argv[0]);
    return 2;
  }
  void* lib = open_library(argv[1]);
  if (!lib) {
    fprintf(stderr, "loading %s: %s\n", argv[1], load_error());
    return 1;
  }
  p_init_client = (export_fn)symbol(lib, "init_client");
  p_invoke = (export_fn)symbol(lib, "invoke");
  p_release_client = (export_fn)symbol(lib, "release_client");
  *(void**)&p_register_get_session = symbol(lib, "register_get_session");
  *(void**)&p_register_is_stl_v2_enabled = symbol(lib, "register_is_stl_v2_enabled");
  *(void**)&p_unregister_host_callbacks = symbol(lib, "unregister_host_callbacks");
  if (!p_init_client || !p_invoke || !p_release_client || !p_register_get_session ||
      !p_register_is_stl_v2_enabled || !p_unregister_host_callbacks) {
    fprintf(stderr, "missing export\n");
    return 1;
  }
  /* Nothing but the exports is visible; the optional seventh is there too. */
  CHECK(symbol(lib, "register_oidc_token_fetcher") != NULL, "the subject-token registration");
  CHECK(symbol(lib, "_ZN2qv3sdk8sdk_coreEv") == NULL, "internal symbols are hidden");

  run_text_cases();
  null_arguments_are_refused();
  nesting_is_limited_inside_the_invocation();
  generated_passwords_satisfy_their_recipes();
  damaged_inputs_answer_cleanly();
  callbacks_are_called_with_their_context();
  threads_call_at_once();

  if (failures) {
    fprintf(stderr, "%d check(s) failed\n", (int)failures);
    return 1;
  }
  printf("all checks passed\n");
  return 0;
}
