#pragma once
// The help file beside the program (tessel.hlp): plain UTF-8 text in topics.
//
//   * a comment line
//   [10] Main window          <- a topic: its context number and its title
//   Text of the topic, any number of lines, shown as written.
//
// Context 0, when present, is the contents page. Qt Core only, so tests read it without a
// display.

#include <QByteArray>
#include <QString>
#include <vector>

namespace tessel {

struct HelpTopic {
    int context = 0;
    QString title;
    QString text;
};

// Topics in file order. Lines before the first topic and comment lines are ignored; a later
// topic with the same number replaces the earlier one. Malformed headers are text.
std::vector<HelpTopic> ParseHelpFile(const QByteArray& content);

// The topic of `context`, or nullptr.
const HelpTopic* FindHelpTopic(const std::vector<HelpTopic>& topics, int context);

} // namespace tessel
