// The program check before Transmit, from the main window to the simulated machine: a machine
// whose rules ask for it is asked about a program with findings, Cancel sends nothing and
// Send Anyway sends it whole; a clean program, or a machine whose rules do not ask, goes
// without a question.

#include "TransferE2E.h"

#include "tessel/config/ProgramRulesStore.h"
#include "tessel/platform/system/SettingsStore.h"

#include <QPushButton>

namespace tessel::test {
namespace {

ProgramRules CheckedIso840(bool checkBeforeSend)
{
    ProgramRules rules;
    rules.characters = ProgramCharacters::Iso840;
    rules.percentFrame = true;
    rules.checkBeforeSend = checkBeforeSend;
    return rules;
}

class ProgramCheckE2E : public TransferE2E {
protected:
    void StartWith(const ProgramRules& rules)
    {
        sim::SimOptions o;
        o.baud = 115200;
        StartSim(o);
        const MachineConfig m = Machine(115200);
        StartForm(m);
        SettingsStore store;
        ApplyProgramRulesChanges(store, {{{m.name, rules}}, {}});
        ASSERT_TRUE(store.Flush());
    }

    std::vector<DialogsRecorder::Call> Questions() const
    {
        std::vector<DialogsRecorder::Call> asked;
        for (const DialogsRecorder::Call& call : dialogs.calls) {
            if (call.kind == DialogsRecorder::Kind::Choose)
                asked.push_back(call);
        }
        return asked;
    }
};

TEST_F(ProgramCheckE2E, FindingsAskFirstCancelSendsNothingSendAnywaySendsTheProgram)
{
    StartWith(CheckedIso840(true));
    ChooseDownload(Write("part.nc", "%\nO1234\ng0 x1.\nM30\n%\n"));
    PressGo();
    ASSERT_EQ(form->cmdGo->text(), "&Transmit");
    const QByteArray prepared = Prepared();

    dialogs.choices.push_back(1);
    PressGo();
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].text, "What this control may refuse:\nBlock: 3  lower-case letters: g x");
    EXPECT_EQ(Questions()[0].answer, "Cancel");
    EXPECT_EQ(Status(), "Port open");
    EXPECT_EQ(form->cmdGo->text(), "&Transmit");
    EXPECT_EQ(sim->Report().bytesReceived, 0u);

    dialogs.choices.push_back(0);
    PressGo();
    ASSERT_EQ(Questions().size(), 2u);
    EXPECT_EQ(Questions()[1].answer, "Send Anyway");
    ASSERT_TRUE(WaitFor([&] { return sim->Received().size() >= prepared.size(); }));
    EXPECT_EQ(sim->Received(), prepared);
}

// A clean program, or a machine whose rules do not ask, goes at Transmit without a question.
TEST_F(ProgramCheckE2E, NoQuestionForACleanProgramOrRulesThatDoNotAsk)
{
    const struct { const char* what; bool ask; QByteArray program; } cases[] = {
        {"a clean program", true, "%\nO1234\nG0 X1.\nM30\n%\n"},
        {"rules that do not ask", false, "%\nO1234\ng0 x1.\nM30\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartWith(CheckedIso840(c.ask));
        ChooseDownload(Write("part.nc", c.program));
        PressGo();
        const QByteArray prepared = Prepared();
        PressGo();
        EXPECT_TRUE(Questions().empty());
        ASSERT_TRUE(WaitFor([&] { return sim->Received().size() >= prepared.size(); }));
        EXPECT_EQ(sim->Received(), prepared);
        TearDown();
    }
}

} // namespace
} // namespace tessel::test
