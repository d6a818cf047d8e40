#pragma once

#include <string>

#include "engine/animation/Sequence.h"
#include "engine/animation/SequenceDirector.h"

namespace kiln {

// The markers a PlayablesController reads from a sequence's marker track.
// Every one reports "notified also while editing" and an empty id.

// Base of the markers that divide a sequence into segments and steer
// playback; they never appear in a segment's marker list.
class PlayablesControlMarker : public engine::Marker {
public:
    int flags() const override { return engine::NotificationFlagsTriggerInEditMode; }
    std::string id() const override { return {}; }

protected:
    PlayablesControlMarker() = default;
};

// Starts segment Name at its time.
class TimelineSegmentMarker : public PlayablesControlMarker {
public:
    std::string Name;
    engine::DirectorWrapMode WrapMode = engine::DirectorWrapMode::Hold;
};

// Ends the segments running across it; when passed, plays segment Name.
class PlayCommandMarker : public PlayablesControlMarker {
public:
    std::string Name;
};

// Ends the segments running across it; when passed, stops or loops the
// active segment by its wrap mode.
class StopCommandMarker : public PlayablesControlMarker {};

// When passed, pauses at its time; segments run on across it.
class PauseCommandMarker : public engine::Marker {
public:
    int flags() const override { return engine::NotificationFlagsTriggerInEditMode; }
    std::string id() const override { return {}; }
};

// A named event that screens and widgets run logic on.
class TimelineEventMarker : public engine::Marker {
public:
    int flags() const override { return engine::NotificationFlagsTriggerInEditMode; }
    std::string id() const override { return {}; }

    std::string Name;
};

// A cue for the video screen: the playback speed to set and, above 0, how
// long to hold the video paused.
class VideoTimelineEventMarker : public TimelineEventMarker {
public:
    float PlaybackSpeed = 1.0f;
    float PauseDuration = 0.0f;
};

// A sound request for the sound manager.
class AudioEventMarker : public engine::Marker {
public:
    int flags() const override { return engine::NotificationFlagsTriggerInEditMode; }
    std::string id() const override { return {}; }

    std::string AudioClipName;
};

}  // namespace kiln
