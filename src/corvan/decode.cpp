/*
 * Converts between JSON and the API records, with each record's keys listed once in a fields
 * template that takes a visitor. Decode parses text and passes it to DecodeValue, which walks the
 * value through the decodeInto overloads; for a record, these run fields with a FieldVisitor that
 * calls decodeInto again for each key. One Decoder is shared by the whole walk, and a mismatch
 * noted in it makes the result a failure. Encode runs the same fields list with a visitor that
 * writes. ThroughDouble is a separate step on a JSON value that rounds its integers to double
 * precision.
 */
#include "corvan/decode.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "corvan/json_lookup.hpp"

namespace qel::corvan {
namespace {

// Where a value goes, for the error message: "field Record.key", or "value" at the top.
struct Where {
  // An empty record name marks the top of the value, which is what a default Where stands for.
  std::string_view record;
  std::string_view key;
};

std::string kindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    // Callers deal with null before reporting a mismatch, and parsed text yields no binary values,
    // so numbers are what is left: 3.5 gives "number 3.5".
    default: return "number " + value.dump();
  }
}

// Collects the first type mismatch; decoding goes on, as the first one is what is reported.
// Its text is the cause users read after "failed to parse repo data: " and the like, and
// that scripts around the tool match, so its words stay exactly these: "json: cannot
// unmarshal <kind> into <field Record.key | value> of type <type>", with the kinds above and
// the record and type names below.
struct Decoder {
  std::optional<std::string> error;

  void mismatch(const Json& value, Where where, std::string_view type) {
    // Later mismatches are dropped, so the one reported depends on the order of the calls in
    // fields, not on the order of keys in the text.
    if (error) return;
    std::string target = where.record.empty() ? std::string("value")
                                              : fmt::format("field {}.{}", where.record, where.key);
    // The number 5 where an Account belongs gives "json: cannot unmarshal number 5 into value of
    // type Account".
    error = fmt::format("json: cannot unmarshal {} into {} of type {}", kindOf(value), target, type);
  }
};

// Null is no mismatch here or in the overloads for the other simple types: it leaves the target as
// it was, which is its default when called from DecodeValue.
void decodeInto(Decoder& d, const Json& v, std::string& out, Where where) {
  if (v.is_string()) {
    out = v.get<std::string>();
  } else if (!v.is_null()) {
    d.mismatch(v, where, "string");
  }
}

void decodeInto(Decoder& d, const Json& v, bool& out, Where where) {
  if (v.is_boolean()) {
    out = v.get<bool>();
  } else if (!v.is_null()) {
    d.mismatch(v, where, "bool");
  }
}

void decodeInto(Decoder& d, const Json& v, int64_t& out, Where where) {
  // The parser stores non-negative integers as unsigned, so both forms are accepted, up to
  // INT64_MAX. 9223372036854775808 is reported instead of wrapping to a negative number, and 1.0
  // is refused because it is a floating-point value.
  if (v.is_number_integer() && (!v.is_number_unsigned() || v.get<uint64_t>() <= uint64_t(INT64_MAX))) {
    out = v.get<int64_t>();
  } else if (!v.is_null()) {
    d.mismatch(v, where, "int64");
  }
}

void decodeInto(Decoder& d, const Json& v, uint64_t& out, Where where) {
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
  } else if (!v.is_null()) {
    d.mismatch(v, where, "uint64");
  }
}

// Any JSON value, kept as it is.
void decodeInto(Decoder&, const Json& v, Json& out, Where) { out = v; }

// Has no general definition: a type that needs a name in an error must have a specialization
// below, or the program does not link.
template <class T>
std::string_view typeName();

// True for types with a fields overload, which keeps the record version of decodeInto from
// competing for strings and numbers. Those overloads are declared further down and are found
// through the visitor's namespace, so the visitor must stay in the same one.
template <class V, class T>
concept RecordOf = requires(V& visitor, T& record) { fields(visitor, record); };

// Visits a record's fields, decoding each from the matching key of the object.
struct FieldVisitor {
  Decoder& decoder;
  const Json& object;
  std::string_view record;

  template <class F>
  void operator()(std::string_view key, F& field) {
    // An absent key leaves the field at its default and is no error.
    if (const Json* value = FindField(object, key)) decodeInto(decoder, *value, field, Where{record, key});
  }
  // A field that holds a JSON object of any content.
  void anyObject(std::string_view key, Json& field) {
    // Needed because the Json overload of decodeInto would take any value. An array under
    // "comments" of a RulePullReq gives "json: cannot unmarshal array into field
    // RulePullReq.comments of type map[string]any".
    const Json* value = FindField(object, key);
    if (value == nullptr || value->is_null()) return;
    if (!value->is_object()) return decoder.mismatch(*value, Where{record, key}, "map[string]any");
    field = *value;
  }
};

template <class T>
  requires RecordOf<FieldVisitor, T>
void decodeInto(Decoder& d, const Json& v, T& out, Where where) {
  if (v.is_object()) {
    // A nested record gets a visitor under its own type name, so an error inside it names the
    // innermost record and not the path that led there.
    FieldVisitor visitor{d, v, typeName<T>()};
    fields(visitor, out);
  } else if (!v.is_null()) {
    d.mismatch(v, where, typeName<T>());
  }
}

template <class T>
void decodeInto(Decoder& d, const Json& v, std::vector<T>& out, Where where) {
  // Cleared first, so that null gives an empty list.
  out.clear();
  if (v.is_array()) {
    out.resize(v.size());
    // Elements share the list's own position, so an error does not tell which one was wrong. A
    // null element leaves a default one in its place, and the length stays that of the array.
    for (size_t i = 0; i < v.size(); ++i) decodeInto(d, v[i], out[i], where);
  } else if (!v.is_null()) {
    d.mismatch(v, where, "[]" + std::string(typeName<T>()));
  }
}

template <class T>
void decodeInto(Decoder& d, const Json& v, std::optional<T>& out, Where where) {
  if (v.is_null()) {
    // This is how a caller tells null from a record with nothing set: a null decoded as a plain
    // record gives a default one, as an optional it gives none.
    out.reset();
    return;
  }
  // The value must exist before it is decoded into. It stays engaged after a mismatch, but
  // DecodeValue then returns the error instead.
  out.emplace();
  decodeInto(d, v, *out, where);
}

// ---- The records' keys, in the order of their fields ---------------------------------

#define QEL_RECORD_NAME(T) \
  template <>              \
  std::string_view typeName<T>() { return #T; }

// Lets a list of strings report its type as "[]string".
template <>
std::string_view typeName<std::string>() { return "string"; }
// The macro turns the type's name into the text of the error, so renaming a record changes
// messages that scripts match.
QEL_RECORD_NAME(Account)
QEL_RECORD_NAME(User)
QEL_RECORD_NAME(AccountData)
QEL_RECORD_NAME(APIResponse)
QEL_RECORD_NAME(Repo)
QEL_RECORD_NAME(BaseRepoSettings)
QEL_RECORD_NAME(AdvancedSettings)
QEL_RECORD_NAME(BranchPermissionResult)
QEL_RECORD_NAME(BranchRule)
QEL_RECORD_NAME(RulePattern)
QEL_RECORD_NAME(RuleApprovals)
QEL_RECORD_NAME(RuleStatusChecks)
QEL_RECORD_NAME(RulePullReq)
QEL_RECORD_NAME(RuleLifecycle)
QEL_RECORD_NAME(RuleDefinition)
QEL_RECORD_NAME(RuleCreatedBy)
#undef QEL_RECORD_NAME

template <class V>
void fields(V& f, Account& r) {
  // The record is taken by non-const reference because decoding writes through it.
  f("id", r.Id); f("uid", r.Uid); f("email", r.Email); f("display_name", r.DisplayName);
  f("admin", r.Admin); f("blocked", r.Blocked); f("created", r.Created); f("updated", r.Updated);
}

template <class V>
void fields(V& f, User& r) {
  f("id", r.ID); f("account", r.Account); f("email", r.Email); f("is_admin", r.IsAdmin);
}

template <class V>
void fields(V& f, AccountData& r) { f("user", r.User); }

template <class V>
void fields(V& f, APIResponse& r) {
  f("code", r.Code); f("message", r.Message); f("traceID", r.TraceID); f("data", r.Data);
}

template <class V>
void fields(V& f, Repo& r) {
  // The key "name" fills Identifier here, while BaseRepoSettings reads that field from
  // "identifier".
  f("id", r.ID); f("spaceID", r.SpaceID); f("name", r.Identifier); f("defaultBranch", r.DefaultBranch);
}

template <class V>
void fields(V& f, BaseRepoSettings& r) {
  f("id", r.ID); f("parent_id", r.ParentID); f("identifier", r.Identifier); f("path", r.Path);
  f("description", r.Description); f("created_by", r.CreatedBy); f("created", r.Created);
  f("updated", r.Updated); f("size", r.Size); f("size_updated", r.SizeUpdated);
  f("default_branch", r.DefaultBranch); f("fork_id", r.ForkID); f("num_forks", r.NumForks);
  f("num_pulls", r.NumPulls); f("num_closed_pulls", r.NumClosedPulls); f("num_open_pulls", r.NumOpenPulls);
  f("num_merged_pulls", r.NumMergedPulls); f("state", r.State); f("git_url", r.GitURL);
  f("git_ssh_url", r.GitSSHURL); f("is_public", r.IsPublic); f("importing", r.Importing); f("uid", r.UID);
}

template <class V>
void fields(V& f, AdvancedSettings& r) {
  // Encode uses this list as well, so a key added or renamed here changes both what is read and
  // what is written.
  f("plflow_enabled", r.PlFlowEnabled); f("commit_limit_enabled", r.CommitLimitEnabled);
  f("commit_limit_total_lines", r.CommitLimitTotalLines); f("commit_limit_add_lines", r.CommitLimitAddLines);
  f("commit_limit_delete_lines", r.CommitLimitDeleteLines);
  f("commit_limit_update_lines", r.CommitLimitUpdateLines); f("push_limit_enabled", r.PushLimitEnabled);
  f("push_limit_total_lines", r.PushLimitTotalLines); f("push_limit_add_lines", r.PushLimitAddLines);
  f("push_limit_delete_lines", r.PushLimitDeleteLines); f("push_limit_update_lines", r.PushLimitUpdateLines);
  f("ppm_create_users", r.PpmCreateUsers); f("ppm_handle_users", r.PpmHandleUsers);
}

template <class V>
void fields(V& f, BranchPermissionResult& r) {
  // These keys are in camel case, unlike those of AdvancedSettings: "ppmCreateUser" here,
  // "ppm_create_users" there.
  f("createUser", r.CreateUser); f("deleteUser", r.DeleteUser); f("updateUser", r.UpdateUser);
  f("forcePushUser", r.ForcePushUser); f("sourceBranch", r.SourceBranch); f("targetBranch", r.TargetBranch);
  f("ppmCreateUser", r.PpmCreateUser); f("ppmHandleUser", r.PpmHandleUser); f("commitLine", r.CommitLine);
  f("pushLine", r.PushLine); f("forceReview", r.ForceReview); f("reviewFlowID", r.ReviewFlowID);
}

template <class V>
void fields(V& f, RulePattern& r) { f("default", r.Default); f("include", r.Include); f("exclude", r.Exclude); }

template <class V>
void fields(V& f, RuleApprovals& r) {
  f("require_minimum_count", r.RequireMinimumCount); f("require_latest_commit", r.RequireLatestCommit);
}

template <class V>
void fields(V& f, RuleStatusChecks& r) { f("require_uids", r.RequireUids); }

template <class V>
void fields(V& f, RulePullReq& r) {
  // "comments" and "merge" are kept as raw objects, so their contents are not checked, only that
  // they are objects.
  f("approvals", r.Approvals); f.anyObject("comments", r.Comments); f("status_checks", r.StatusChecks);
  f.anyObject("merge", r.Merge);
}

template <class V>
void fields(V& f, RuleLifecycle& r) {
  f("create_forbidden", r.CreateForbidden); f("delete_forbidden", r.DeleteForbidden);
  f("update_forbidden", r.UpdateForbidden);
}

template <class V>
void fields(V& f, RuleDefinition& r) { f.anyObject("bypass", r.Bypass); f("pullreq", r.PullReq); f("lifecycle", r.Lifecycle); }

template <class V>
void fields(V& f, RuleCreatedBy& r) {
  f("id", r.Id); f("uid", r.Uid); f("display_name", r.DisplayName); f("email", r.Email); f("type", r.Type);
  f("created", r.Created); f("updated", r.Updated);
}

template <class V>
void fields(V& f, BranchRule& r) {
  f("created", r.Created); f("updated", r.Updated); f("identifier", r.Identifier);
  f("description", r.Description); f("type", r.Type); f("state", r.State); f("pattern", r.Pattern);
  // A key without a match passes silently, so a changed spelling, "buildin" included, would show
  // up only as a field stuck at its default.
  f("definition", r.Definition); f("created_by", r.CreatedBy); f("buildin", r.Buildin);
  f.anyObject("users", r.Users); f.anyObject("user_groups", r.UserGroups); f("uid", r.UID);
}

}  // namespace

template <class T>
base::Result<T> DecodeValue(const Json& value) {
  Decoder decoder;
  // Value-initialized, so fields the JSON leaves out have defined values. On a mismatch the partly
  // filled record is dropped and the error alone is returned.
  T out{};
  decodeInto(decoder, value, out, Where{});
  if (decoder.error) return base::fail(*decoder.error);
  return out;
}

template <class T>
base::Result<T> Decode(std::string_view text) {
  // A syntax error returns from here with the parser's own message, before any field is looked at.
  TRY_ASSIGN(Json value, ParseJson(text));
  return DecodeValue<T>(value);
}

namespace {

// Expects an integer value. Doubles hold 53 significant bits, so 9007199254740993 comes back as
// 9007199254740992.
Json integerThroughDouble(const Json& value) {
  double d = value.is_number_unsigned() ? static_cast<double>(value.get<uint64_t>())
                                        : static_cast<double>(value.get<int64_t>());
  // Below 1e21 a double is written out in full, so it reads back as an integer when it
  // fits one; larger ones come back in exponent form, which no integer field accepts.
  constexpr double kTwo63 = 9223372036854775808.0;
  // The upper bound is strict because casting 2^63 to int64_t is undefined. INT64_MAX rounds up to
  // exactly 2^63, so it fails this test and leaves the next one as the unsigned
  // 9223372036854775808, which an int64 field refuses.
  if (std::fabs(d) < 1e21 && d >= -kTwo63 && d < kTwo63) return Json(static_cast<int64_t>(d));
  if (std::fabs(d) < 1e21 && d >= 0 && d < 2 * kTwo63) return Json(static_cast<uint64_t>(d));
  // The largest uint64_t rounds to 2^64, fits neither integer type and stays a double.
  return Json(d);
}

}  // namespace

// One copy changed in place, with a work list instead of recursion: copying each nested
// value on the way down would cost memory quadratic in a hostile answer's nesting depth.
Json ThroughDouble(const Json& value) {
  Json copy = value;
  std::vector<Json*> pending{&copy};
  while (!pending.empty()) {
    Json* item = pending.back();
    // Popped before the children are added. The pointers stay valid because only numbers are
    // overwritten and no array or object in the copy changes size.
    pending.pop_back();
    if (item->is_structured()) {
      for (auto& child : *item) pending.push_back(&child);
    } else if (item->is_number_integer()) {
      *item = integerThroughDouble(*item);
    }
  }
  return copy;
}

namespace {

// Writes each field under its key, in the order Decode reads them back.
struct EncodeVisitor {
  // Has no anyObject, so it can only serve records whose fields list does without it.
  Json& object;
  template <class F>
  void operator()(std::string_view key, const F& field) {
    object[std::string(key)] = field;
  }
};

}  // namespace

Json Encode(const AdvancedSettings& settings) {
  Json object = Json::object();
  EncodeVisitor visitor{object};
  // fields wants a mutable record, so a copy is passed to leave the caller's settings const.
  AdvancedSettings copy = settings;
  fields(visitor, copy);
  return object;
}

// The template bodies are visible in this file alone, so a type decoded elsewhere needs a line
// below or the link fails. The optional forms are for callers that must notice a null answer.
#define QEL_DECODABLE(T)                                   \
  template base::Result<T> DecodeValue<T>(const Json&); \
  template base::Result<T> Decode<T>(std::string_view);
QEL_DECODABLE(Account)
QEL_DECODABLE(AccountData)
QEL_DECODABLE(APIResponse)
QEL_DECODABLE(BaseRepoSettings)
QEL_DECODABLE(AdvancedSettings)
QEL_DECODABLE(std::vector<BranchRule>)
QEL_DECODABLE(std::optional<Account>)
QEL_DECODABLE(std::optional<BaseRepoSettings>)
QEL_DECODABLE(std::optional<AdvancedSettings>)
QEL_DECODABLE(std::optional<std::vector<BranchRule>>)
QEL_DECODABLE(std::optional<AccountData>)
QEL_DECODABLE(std::optional<Repo>)
QEL_DECODABLE(std::optional<BranchPermissionResult>)
#undef QEL_DECODABLE

}  // namespace qel::corvan
