#pragma once
// The three pictures of the trigger strings: a computer, a machine tool, and an arrow that
// tells who sends the string the edit in focus holds.

#include <QPixmap>

namespace tessel {

enum class TriggerArrow { None, ToMachine, ToComputer };

constexpr int kTriggerPictureWidth = 40;
constexpr int kTriggerPictureHeight = 24;

QPixmap DrawTriggerPicture(TriggerArrow arrow);

} // namespace tessel
