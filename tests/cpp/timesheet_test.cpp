/*
 * Tests Timesheet: its canonical bytes, reading a stored document back, side-car metadata with its
 * write, read and update rules, and Ed25519 signing. Canonical bytes sort members by their written
 * key at every depth and leave out empty actor and signature maps, while the signed bytes are a
 * compact document in field order with date-times in UTC. Inputs come from closed_session and
 * sample, and libsodium decodes hex, derives keys and verifies signatures on the test's side.
 */
#include <doctest/doctest.h>
#include <sodium.h>

#include <string>

#include "core/base/crypto.hpp"
#include "core/models/timesheet.hpp"
#include "core/models/timesheet_json.hpp"
#include "zoned_values.hpp"

using namespace drev;
using namespace drev::testing;

namespace {

// Every control character, with the two characters that the canonical form escapes.
std::string every_control_character() {
  std::string text;
  for (char c = 0; c < 0x20; ++c) text += c;
  return text + "\x7f\"\\";
}

// Start and end carry 500 and 1000 ns past the second; the Z form keeps microseconds only, so the
// start loses its nanoseconds and the end shows as .000001.
Session closed_session(OptionalText note) {
  return Session{.id = "s1",
                 .title = "Write \"report\" \\ now",
                 .trackers = {"work:ABC-1"},
                 .start = zoned("UTC", "2025-03-04 09:00:00", Nanos{500}),
                 .end = zoned("UTC", "2025-03-04 10:30:00", Nanos{1000}),
                 .note = std::move(note),
                 .reflection_score = 4};
}

// The compiled time is 10:05 in Berlin, written 10:05:00+01:00 in canonical bytes and 09:05:00Z
// once turned to UTC.
Timesheet sample(TextMap actor, std::string note, SignatureMap signatures = {}) {
  return Timesheet::make(std::move(actor), date_of("2025-03-04"),
                         zoned("Europe/Berlin", "2025-03-04 10:05:00"), zone_of("Europe/Berlin"),
                         {closed_session(std::move(note))}, std::move(signatures), {});
}

// REQUIRE ends the test if the canonical form cannot be built.
std::string canonical(const Timesheet& timesheet) {
  const auto bytes = timesheet.submittable_timesheet().canonical_form();
  REQUIRE(bytes);
  return *bytes;
}

std::string unhex(std::string_view hex) {
  // Two hex digits make one byte; sodium_hex2bin returns 0 only on success, so any bad digit fails
  // the test.
  std::string bytes(hex.size() / 2, '\0');
  REQUIRE(sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                         hex.data(), hex.size(), nullptr, nullptr, nullptr) == 0);
  return bytes;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

TEST_CASE("canonical bytes of a timesheet") {
  SUBCASE("members sorted by the written key at every depth, strings raw") {
    // "a!" sorts before "a" because the written key "a" ends in a quote (0x22 > '!').
    const Timesheet t = sample({{"a", "1"}, {"a!", "2"}}, "line1\nline2",
                               {{"me", {{"ed25519:k", "s\"ig"}}}});
    // Only quote and backslash are escaped, the newline in the note stays raw, absent session
    // fields are written as null, and the compiled time keeps its +01:00 offset.
    CHECK(canonical(t) ==
          R"({"actor":{"a!":"2","a":"1"},"compiled":"2025-03-04T10:05:00+01:00",)"
          R"("date":"2025-03-04","signatures":{"me":{"ed25519:k":"s\"ig"}},)"
          R"("timeline":[{"end":"2025-03-04T10:30:00.000001Z","id":"s1","impact":null,)"
          R"("mode":null,"note":"line1)" "\n" R"(line2","reflection_score":4,"role":null,)"
          R"("start":"2025-03-04T09:00:00Z","subject":null,)"
          R"("title":"Write \"report\" \\ now","trackers":["work:ABC-1"]}],)"
          R"("timezone":"Europe/Berlin","version":")" + kTimesheetVersion + R"("})");
  }
  SUBCASE("empty actor and signatures are left out") {
    const std::string bytes = canonical(sample({}, "n"));
    // With neither actor nor signatures the document starts at compiled and runs from timeline
    // straight to timezone.
    CHECK(bytes.starts_with(R"({"compiled":"2025-03-04T10:05:00+01:00","date":"2025-03-04",)"
                            R"("timeline":[{)"));
    CHECK(bytes.ends_with(R"(],"timezone":"Europe/Berlin","version":")" + kTimesheetVersion +
                          R"("})"));
  }
}

TEST_CASE("a written timesheet reads back equal") {
  Timesheet original = sample({{every_control_character(), "x"}, {"b", "y"}},
                              every_control_character(), {{"me", {{"k", "v"}}}});
  // The "Z" form keeps microseconds only; drop the sample's extra nanoseconds.
  original.timeline.front().start = zoned("UTC", "2025-03-04 09:00:00");
  // The key and the note hold every control character, so reading must take them raw from inside
  // strings.
  const auto read = read_timesheet(canonical(original));
  REQUIRE_MESSAGE(read, failure_text(read));
  CHECK(*read == original);
  CHECK(read->timeline.front().note == every_control_character());
  // Read date-times are in "UTC", so they come out in the "Z" form.
  CHECK(read->compiled.zone.name() == "UTC");
  // 10:05 in Berlin reads back as 09:05 in the Z form.
  CHECK(canonical(*read).find(R"("compiled":"2025-03-04T09:05:00Z")") != std::string::npos);
}

TEST_CASE("reading a timesheet document") {
  const std::string fields = R"("date":"2025-03-04","compiled":"2025-03-04T09:05:00Z",)"
                             R"("timezone":"UTC","timeline":[])";
  const std::string other_fields =
      R"("date":"2025-03-04","compiled":"2025-03-04T09:05:00Z","timeline":[])";
  struct Case {
    std::string text;
    const char* error;  // nullptr: the document reads
  };
  // An unknown key is ignored; errors name the field, joining nested keys with dots; a bad zone
  // name is reported with Zone::find's message, and a top-level array is refused by its type.
  const Case cases[] = {
      {R"({"version":"v",)" + fields + R"(,"extra":1})", nullptr},
      {R"({"version":"v","version":"w",)" + fields + "}", "duplicate field `version`"},
      {"{" + fields + "}", "missing field `version`"},
      {R"({"version":"v","timezone":"UTC"})", "missing field `date`"},
      {R"({"version":1,)" + fields + "}",
       "invalid type for field `version`: expected a string, found an integer"},
      {R"({"actor":{"a":"1","a":"2"},"version":"v",)" + fields + "}",
       "duplicate field `actor.a`"},
      {R"({"signatures":{"me":{"k":5}},"version":"v",)" + fields + "}",
       "invalid type for field `signatures.me.k`: expected a string, found an integer"},
      {R"({"version":"v","timezone":"Mars/Base",)" + other_fields + "}",
       "'Mars/Base' is not a valid timezone"},
      {"[]", "invalid type: expected a timesheet object, found an array"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const auto read = read_timesheet(c.text);
    if (c.error == nullptr) {
      CHECK_MESSAGE(read, failure_text(read));
    } else {
      REQUIRE_FALSE(read);
      CHECK(read.error().message() == c.error);
    }
  }
  SUBCASE("raw control characters are taken only inside strings, and broken escapes stay broken") {
    // A raw tab inside a string is kept, a raw control character between members fails, and a
    // backslash before a raw newline is no valid escape.
    CHECK(read_timesheet("{\"version\":\"a\tb\"," + fields + "}")->version == "a\tb");
    CHECK_FALSE(read_timesheet("{\"version\":\"v\",\x01" + fields + "}"));
    CHECK_FALSE(read_timesheet("{\"version\":\"a\\\nb\"," + fields + "}"));
  }
}

TEST_CASE("side-car metadata") {
  TimesheetMeta full{.audience_id = "work",
                     .submitted_at = zoned("Europe/Berlin", "2025-03-04 19:00:00"),
                     .log_hash = "abc",
                     .submission_status = SubmissionStatus::partial,
                     .submission_error = "line\nbreak"};
  SUBCASE("written compact in field order, read back") {
    const auto text = write_timesheet_meta(full);
    REQUIRE(text);
    // Fields follow the struct's order, the newline in the error is escaped as \n, and the Berlin
    // time keeps its offset; an empty meta writes only audience_id.
    CHECK(*text == R"({"audience_id":"work","submitted_at":"2025-03-04T19:00:00+01:00",)"
                   R"("log_hash":"abc","submission_status":"partial",)"
                   R"("submission_error":"line\nbreak"})");
    CHECK(read_timesheet_meta(*text) == full);
    CHECK(write_timesheet_meta(TimesheetMeta{}) == R"({"audience_id":""})");
  }
  SUBCASE("reading") {
    struct Case {
      const char* text;
      const char* error;  // nullptr: reads
    };
    const Case cases[] = {
        {R"({"audience_id":"w","submitted_at":null,"submission_status":null})", nullptr},
        {R"({"log_hash":"h"})", "missing field `audience_id`"},
        {R"({"audience_id":"w","submission_status":"Failed"})",
         "unknown variant `Failed`, expected one of `success`, `failed`, `partial`"},
        {R"({"audience_id":"w","audience_id":"v"})", "duplicate field `audience_id`"},
    };
    for (const Case& c : cases) {
      CAPTURE(c.text);
      const auto read = read_timesheet_meta(c.text);
      if (c.error == nullptr) {
        CHECK(read == TimesheetMeta{.audience_id = "w"});
      } else {
        REQUIRE_FALSE(read);
        CHECK(read.error().message() == c.error);
      }
    }
  }
  SUBCASE("from a map of texts, dropping malformed optional entries") {
    // Malformed optional entries are dropped rather than failing: the unparsable time and the
    // capitalised status leave their fields empty.
    const auto meta = TimesheetMeta::from_dict({{"audience_id", "w"},
                                                {"submitted_at", "yesterday"},
                                                {"submission_status", "Failed"},
                                                {"log_hash", "h"}});
    CHECK(meta == TimesheetMeta{.audience_id = "w", .log_hash = "h"});
    const auto parsed = TimesheetMeta::from_dict(
        {{"audience_id", "w"}, {"submitted_at", "2025-03-04T19:00:00+01:00"},
         {"submission_status", "failed"}, {"submission_error", "e"}});
    REQUIRE(parsed);
    // 19:00 at one hour ahead is kept as 18:00 in UTC.
    CHECK(parsed->submitted_at->zone.name() == "UTC");
    CHECK(*parsed == TimesheetMeta{.audience_id = "w",
                                   .submitted_at = zoned("UTC", "2025-03-04 18:00:00"),
                                   .submission_status = SubmissionStatus::failed,
                                   .submission_error = "e"});
    CHECK(TimesheetMeta::from_dict({{"log_hash", "h"}}).error().message() ==
          "Missing 'audience_id' field");
  }
  SUBCASE("meta updates keep the fields they do not name") {
    const Timesheet t = sample({}, "n");
    // with_submission_result sets status and error and replaces the submitted time set by
    // update_meta.
    const Timesheet with_meta =
        t.update_meta("work", zoned("UTC", "2025-03-04 18:00:00"))
            .with_submission_result(SubmissionStatus::failed, "down",
                                    zoned("UTC", "2025-03-04 19:00:00"));
    CHECK(with_meta.meta == TimesheetMeta{.audience_id = "work",
                                          .submitted_at = zoned("UTC", "2025-03-04 19:00:00"),
                                          .submission_status = SubmissionStatus::failed,
                                          .submission_error = "down"});
    // Passing no time clears submitted_at but leaves status and error as they were.
    const TimesheetMeta cleared = with_meta.update_meta("other", std::nullopt).meta;
    CHECK(cleared == TimesheetMeta{.audience_id = "other",
                                   .submission_status = SubmissionStatus::failed,
                                   .submission_error = "down"});
  }
}

TEST_CASE("Ed25519 signing matches RFC 8032 test 1") {
  // The key is the raw 32-byte seed and the message is empty.
  const auto signed_by = ed25519_sign(
      unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"), "");
  CHECK(to_hex(signed_by.public_key) ==
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  CHECK(to_hex(signed_by.signature) ==
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bac"
        "c61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
}

TEST_CASE("signing a timesheet") {
  std::string seed(32, '\0');
  // A fixed seed of bytes 0 to 31 makes keys and signatures repeatable; libsodium derives from it
  // the public key that signing must use, and the key id is ed25519: followed by the SHA-256 hex
  // of that key.
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<char>(i);
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(public_key, secret_key, bytes_of(seed));
  const std::string key_id =
      "ed25519:" + sha256_hex({reinterpret_cast<const char*>(public_key), sizeof public_key});

  // The sample already carries another signer's entry, and its note holds a raw control character.
  const Timesheet t = sample({{"name", "Ada"}}, "a\nb\x01", {{"other", {{"k", "v"}}}})
                          .update_meta("work", std::nullopt);
  const auto signed_once = t.sign("me", seed);
  REQUIRE_MESSAGE(signed_once, failure_text(signed_once));

  SUBCASE("the signature covers the compact unsigned document in field order") {
    const std::string message =
        R"({"actor":{"name":"Ada"},"version":")" + kTimesheetVersion +
        R"(","date":"2025-03-04","compiled":"2025-03-04T09:05:00Z",)"
        R"("timezone":"Europe/Berlin","timeline":[{"id":"s1",)"
        R"("title":"Write \"report\" \\ now","role":null,"impact":null,"mode":null,)"
        R"("subject":null,"trackers":["work:ABC-1"],"start":"2025-03-04T09:00:00Z",)"
        R"("end":"2025-03-04T10:30:00.000001Z","note":"a\nb\u0001","reflection_score":4}]})";
    const TextMap& entry = signed_once->signatures.at("me");
    REQUIRE(entry.size() == 1);
    CHECK(entry.begin()->first == key_id);
    const std::string& hex = entry.begin()->second;
    // 128 hex digits are the 64 bytes of an Ed25519 signature.
    CHECK(hex.size() == 128);
    CHECK(hex == to_hex(unhex(hex)));  // lowercase
    CHECK(crypto_sign_verify_detached(bytes_of(unhex(hex)), bytes_of(message), message.size(),
                                      public_key) == 0);
  }
  SUBCASE("other entries, meta and fields are kept, times in UTC; the receiver is unchanged") {
    // Reading a stored timesheet gives UTC date-times: only those keep the bytes signed.
    Timesheet expected = t;
    // Turning every date-time to UTC gives exactly the value sign is expected to return.
    expected.compiled = {t.compiled.instant, Zone::utc()};
    for (Session& session : expected.timeline) {
      session.start = {session.start.instant, Zone::utc()};
      if (session.end) session.end = ZonedDateTime{session.end->instant, Zone::utc()};
    }
    expected.signatures["me"] = signed_once->signatures.at("me");
    CHECK(*signed_once == expected);
    // sign works on a copy: the original still holds only the other signer's entry.
    CHECK(t.signatures.size() == 1);
  }
  SUBCASE("signing again with the same id replaces its entry") {
    Timesheet resigned = *signed_once;
    // Stale keys under the signer's id are replaced wholesale by the new single entry.
    resigned.signatures["me"] = {{"stale", "x"}, {"older", "y"}};
    const auto again = resigned.sign("me", seed);
    REQUIRE(again);
    CHECK(again->signatures == signed_once->signatures);  // deterministic, one entry
  }
  SUBCASE("a key of another length is refused") {
    // A zero length and lengths one off 32 are all refused with the same message.
    for (std::size_t size : {0, 31, 33}) {
      CAPTURE(size);
      const auto refused = t.sign("me", std::string(size, 'k'));
      REQUIRE_FALSE(refused);
      CHECK(refused.error().message() == "Signing key must be exactly 32 bytes");
    }
  }
}
