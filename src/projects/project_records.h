#pragma once
// The shared project records under the names this subsystem uses.

#include <nlohmann/json.hpp>

#include "records/project.h"

namespace pv::projects {

using records::DiskSpaceCheck;
using records::ProjectDocument;
using records::ProjectStatus;
using records::ProjectSummary;
using records::RecordingStorageStatus;
using records::ZoomSegment;
using records::ZoomSegmentSource;

// The editor's own state: kept as parsed, never looked into.
using EditorState = nlohmann::json;

}  // namespace pv::projects
