#pragma once

#include "core/base/json.hpp"
#include "core/models/session.hpp"

namespace drev {

// The JSON object of a session, keys in record order.
Json session_to_json(const Session& session);
Result<Session> session_from_json(const Json& object);

// Date-time field codecs of the JSON form.
Result<ZonedDateTime> deserialize_datetime(const Json& value);
Result<std::optional<ZonedDateTime>> deserialize_optional_datetime(const Json& value);
Result<std::vector<std::string>> deserialize_trackers(const Json& value);

}  // namespace drev
