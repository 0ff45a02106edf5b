// The control presets: the file Tessel ships loads whole with every value one the settings
// dialog can show, its program number forms take what their texts say, and a broken file is
// refused with the line and the reason.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/ControlPresets.h"
#include "tessel/config/MachineSettingsValues.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tessel;

namespace {

const ControlPreset* Find(const ControlPresetFile& file, const QString& id)
{
    const auto it = std::find_if(file.presets.begin(), file.presets.end(),
                                 [&](const ControlPreset& p) { return p.id == id; });
    return it == file.presets.end() ? nullptr : &*it;
}

TEST(ShippedPresets, EveryFamilyLoadsWithValuesTheSettingsDialogShows)
{
    const ControlPresetFile file = ReadControlPresets(QStringLiteral(TESSEL_PRESETS_FILE));
    ASSERT_TRUE(file.ok) << file.Refusal().toStdString();
    const char* families[] = {"fanuc", "haas", "heidenhain-tnc", "siemens-840d", "mazak", "okuma",
                              "mitsubishi", "fadal", "generic-8n1"};
    EXPECT_EQ(file.presets.size(), std::size(families));
    for (const char* id : families)
        EXPECT_NE(Find(file, QString::fromLatin1(id)), nullptr) << id;

    for (const ControlPreset& p : file.presets) {
        SCOPED_TRACE(p.id.toStdString());
        EXPECT_FALSE(p.source.trimmed().isEmpty());
        EXPECT_FALSE(p.controlSide.isEmpty());
        const MachineConfig machine = MachineFromPreset(p);
        EXPECT_EQ(machine.name, p.name.toLatin1());
        EXPECT_EQ(machine.capability, 'D');
        EXPECT_EQ(machine.Protocol(), TransferProtocol::Ascii);
        // Every list of the dialog finds the preset's value, and OK would take them.
        MachineSettingsValues values = FillSettingsValues(machine);
        for (int index : {values.speedIndex, values.dataBitsIndex, values.stopBitsIndex, values.parityIndex,
                          values.handshakeIndex, values.eobIndex, values.charCodeIndex})
            EXPECT_GE(index, 0);
        EXPECT_TRUE(CheckSettingsValues(values).ok());
        MachineConfig written = machine;
        WriteBackSettingsValues(values, written);
        EXPECT_EQ(written, machine);
        // An ISO 840 control reads ISO, an EIA code table is for EIA machines.
        if (p.rules.characters == ProgramCharacters::Iso840) {
            EXPECT_FALSE(machine.IsEia());
        }
        if (p.rules.characters == ProgramCharacters::Eia) {
            EXPECT_TRUE(machine.IsEia());
        }
    }
}

// The forms are regular expressions in the file: each takes what its text promises and no more.
TEST(ShippedPresets, ProgramNumberFormsTakeWhatTheirTextsSay)
{
    const ControlPresetFile file = ReadControlPresets(QStringLiteral(TESSEL_PRESETS_FILE));
    ASSERT_TRUE(file.ok);
    const struct { const char* id; const char* firstBlock; bool taken; } cases[] = {
        {"fanuc", "O1234 (BRACKET)", true},
        {"fanuc", "O12", true},
        {"fanuc", "O0001", true},
        {"fanuc", ":1001", true},
        {"fanuc", "O0000", false},
        {"fanuc", "O12345", false},
        {"fanuc", "G90 G54", false},
        {"fanuc", "N10 O1234", false},
        {"haas", "O12345 (PLATE)", true},
        {"haas", "O123456", false},
        {"haas", "%", false},
        {"heidenhain-tnc", "0 BEGIN PGM 113 MM", true},
        {"heidenhain-tnc", "0  BEGIN PGM PLATE INCH", true},
        {"heidenhain-tnc", "1 BEGIN PGM 113 MM", false},
        {"heidenhain-tnc", "0 BEGIN PGM 113", false},
        {"siemens-840d", "%_N_SHAFT_12_MPF", true},
        {"siemens-840d", "%_N_L100_SPF", true},
        {"siemens-840d", "%_N_SHAFT", false},
        {"siemens-840d", "N10 G90", false},
    };
    for (const auto& c : cases) {
        const ControlPreset* preset = Find(file, QString::fromLatin1(c.id));
        ASSERT_NE(preset, nullptr) << c.id;
        const QRegularExpression form(preset->rules.programNumber);
        const bool taken = form.match(QString::fromLatin1(c.firstBlock), 0, QRegularExpression::NormalMatch,
                                      QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
        EXPECT_EQ(taken, c.taken) << c.id << ": " << c.firstBlock;
    }
}

// One preset with every key, written the way the shipped file is.
QByteArray PresetsText(const QByteArray& record)
{
    return "{\n"
           "  \"presets\": [\n" + record + "\n  ]\n"
           "}\n";
}

const QByteArray kRecord =
    "    {\n"                                             // line 3
    "      \"id\": \"lathe\",\n"                          // 4
    "      \"name\": \"Lathe control\",\n"                // 5
    "      \"source\": \"starting point\",\n"             // 6
    "      \"speed\": 9600,\n"                            // 7
    "      \"dataBits\": 7,\n"                            // 8
    "      \"parity\": \"even\",\n"                       // 9
    "      \"stopBits\": 2,\n"                            // 10
    "      \"handshake\": \"xon/xoff\",\n"                // 11
    "      \"endOfBlock\": \"LF\",\n"                     // 12
    "      \"code\": \"ISO\",\n"                          // 13
    "      \"downloadStart\": \"^R\",\n"                  // 14
    "      \"uploadEnd\": \"^T\",\n"                      // 15
    "      \"characters\": \"iso840\",\n"                 // 16
    "      \"percent\": true,\n"                          // 17
    "      \"programNumber\": \"O[0-9]{1,4}\",\n"         // 18
    "      \"programNumberText\": \"O and 4 digits\",\n"  // 19
    "      \"blockLimit\": 128,\n"                        // 20
    "      \"controlBlockEnd\": \"lf\",\n"                // 21
    "      \"checkBeforeSend\": true,\n"                  // 22
    "      \"control\": [\"Setting page: ISO\"]\n"        // 23
    "    }";

TEST(PresetsFile, ARecordWithEveryKeyFillsTheMachineAndItsRules)
{
    const ControlPresetFile file = ParseControlPresets(PresetsText(kRecord));
    ASSERT_TRUE(file.ok) << file.Refusal().toStdString();
    ASSERT_EQ(file.presets.size(), 1u);
    const ControlPreset& p = file.presets[0];
    MachineConfig expected = NewMachineConfig();
    expected.name = "Lathe control";
    expected.speed = 9600;
    expected.dataBits = 7;
    expected.parity = 2;
    expected.stopBits = 2;
    expected.handshake = 1;
    expected.eob = 2;
    expected.charCode = 0;
    expected.triggers[DownloadStart] = "\x12";
    expected.triggers[UploadEnd] = "\x14";
    EXPECT_EQ(MachineFromPreset(p), expected);
    ProgramRules rules;
    rules.characters = ProgramCharacters::Iso840;
    rules.percentFrame = true;
    rules.programNumber = "O[0-9]{1,4}";
    rules.programNumberText = "O and 4 digits";
    rules.blockLimit = 128;
    rules.blockEnd = ControlBlockEnd::Lf;
    rules.checkBeforeSend = true;
    EXPECT_EQ(p.rules, rules);
    EXPECT_EQ(p.controlSide, QStringList{"Setting page: ISO"});
    EXPECT_EQ(p.source, "starting point");
}

TEST(PresetsFile, ABrokenFileIsRefusedWithTheLineAndTheReason)
{
    const QByteArray second = kRecord;
    const struct {
        const char* what;
        QByteArray text;
        int line;
        const char* reason;
    } cases[] = {
        {"a comma missing", PresetsText(QByteArray(kRecord).replace("\"speed\": 9600,", "\"speed\": 9600")), 8, ""},
        {"a key misspelt", PresetsText(QByteArray(kRecord).replace("\"dataBits\"", "\"databits\"")), 8, "\"databits\" is no key"},
        {"a speed not offered", PresetsText(QByteArray(kRecord).replace("9600", "9601")), 7, "9601 is not a line speed"},
        {"a speed beyond the list", PresetsText(QByteArray(kRecord).replace("9600", "230400")), 7, "\"speed\" is 230400"},
        {"data bits out of range", PresetsText(QByteArray(kRecord).replace("\"dataBits\": 7", "\"dataBits\": 9")), 8, "\"dataBits\" is 9"},
        {"a parity misspelt", PresetsText(QByteArray(kRecord).replace("\"even\"", "\"evn\"")), 9, "\"parity\" is \"evn\""},
        {"stop bits as text", PresetsText(QByteArray(kRecord).replace("\"stopBits\": 2", "\"stopBits\": \"2\"")), 10, "\"stopBits\" is \"2\""},
        {"an unknown end of block", PresetsText(QByteArray(kRecord).replace("\"LF\"", "\"NL\"")), 12, "\"endOfBlock\" is \"NL\""},
        {"a lone caret", PresetsText(QByteArray(kRecord).replace("\"^T\"", "\"^\"")), 15, "\"uploadEnd\" is no handshake string"},
        {"an unknown character set", PresetsText(QByteArray(kRecord).replace("\"iso840\"", "\"iso\"")), 16, "\"characters\" is \"iso\""},
        {"a flag as text", PresetsText(QByteArray(kRecord).replace("\"percent\": true", "\"percent\": \"yes\"")), 17, "\"percent\" is not true or false"},
        {"a broken expression", PresetsText(QByteArray(kRecord).replace("O[0-9]{1,4}", "O[0-9")), 18, "no regular expression"},
        {"a form without its text", PresetsText(QByteArray(kRecord).replace("      \"programNumberText\": \"O and 4 digits\",\n", "")), 18, "go together"},
        {"a block limit below 0", PresetsText(QByteArray(kRecord).replace("128", "-1")), 20, "\"blockLimit\" is -1"},
        {"no control values", PresetsText(QByteArray(kRecord).replace("[\"Setting page: ISO\"]", "[]")), 23, "\"control\" is not a list"},
        {"a required key left out", PresetsText(QByteArray(kRecord).replace("      \"code\": \"ISO\",\n", "")), 3, "the preset has no \"code\""},
        {"a name with a line break", PresetsText(QByteArray(kRecord).replace("Lathe control", "Lathe\\ncontrol")), 5, "cannot be a machine's name"},
        {"an id in capitals", PresetsText(QByteArray(kRecord).replace("\"lathe\"", "\"Lathe\"")), 4, "the id \"Lathe\""},
        {"an id twice", PresetsText(kRecord + ",\n" + second), 26, "taken by an earlier preset"},
        {"a record that is a text", PresetsText("    \"lathe\""), 0, "preset 1 is not a record"},
        {"no presets", "{ \"presets\": [] }", 0, "list is empty"},
        {"no list", "{ \"machines\": [] }", 0, "no \"presets\" list"},
    };
    for (const auto& c : cases) {
        const ControlPresetFile file = ParseControlPresets(c.text);
        EXPECT_FALSE(file.ok) << c.what;
        EXPECT_TRUE(file.presets.empty()) << c.what;
        EXPECT_EQ(file.line, c.line) << c.what << ": " << file.Refusal().toStdString();
        EXPECT_TRUE(file.reason.contains(QLatin1String(c.reason))) << c.what << ": " << file.Refusal().toStdString();
    }
}

TEST(PresetsFile, AFileThatCannotBeReadSaysWhy)
{
    const ControlPresetFile file = ReadControlPresets(QStringLiteral("/nonexistent/tessel.presets"));
    EXPECT_FALSE(file.ok);
    EXPECT_TRUE(file.Refusal().startsWith("/nonexistent/tessel.presets (")) << file.Refusal().toStdString();
}

} // namespace
