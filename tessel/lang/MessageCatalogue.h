#pragma once
// Every numbered text Tessel shows, with its built-in English form. A language file
// may replace any of them by number; Text() picks the language file's text when it
// has one. Composed texts (a message followed by a file name, block number or error
// text) take the numbered part from Text() and append the rest unchanged.
// Where one number serves two English texts there are two constants with that number.

#include <QString>

namespace tessel {

struct Message {
    int number;
    const char* english;
};

// The language file's text for m.number when it has one, else the English text.
QString Text(const Message& m);

namespace msg {

using tessel::Message;
using tessel::Text;

// Main window and its menus
inline constexpr Message DownloadMenuPrefix{11, "To: "};
inline constexpr Message UploadMenuPrefix{12, "From: "};
inline constexpr Message Connect{13, "Connect"};
inline constexpr Message Transmit{16, "Transmit"};
inline constexpr Message Receive{17, "Receive"};
inline constexpr Message Download{18, "Download"};
inline constexpr Message Upload{19, "Upload"};
inline constexpr Message OperationTitle{21, "Operation:"};
inline constexpr Message MachineTitle{22, "Machine:"};
inline constexpr Message FilenameTitle{23, "Filename:"};
inline constexpr Message StatusTitle{24, "Status:"};
inline constexpr Message CharactersTitle{25, "Characters:"};
inline constexpr Message TimeElapsedTitle{26, "Time Elapsed:"};
inline constexpr Message TransferredTitle{27, "Transferred:"};
inline constexpr Message TimeRemainingTitle{28, "Time Remaining:"};
inline constexpr Message CharsPerSecondTitle{29, "Characters / Second:"};
inline constexpr Message DsrLamp{30, "DSR"};
inline constexpr Message RxLamp{31, "RX"};
inline constexpr Message TxLamp{32, "TX"};
inline constexpr Message Reset{50, "Reset"};
inline constexpr Message Stop{51, "Stop"};
inline constexpr Message MenuFile{250, "&File"};
inline constexpr Message MenuExit{251, "E&xit"};
inline constexpr Message MenuCommunicate{252, "&Communicate"};
inline constexpr Message MenuDownload{253, "&Download"};
inline constexpr Message MenuUpload{254, "&Upload"};
inline constexpr Message MenuTerminal{255, "&Terminal..."};
inline constexpr Message MenuConfigure{256, "C&onfigure"};
inline constexpr Message MenuEditMachine{257, "&Edit Machine"};
inline constexpr Message MenuHelp{260, "&Help"};
inline constexpr Message MenuHelpOnTessel{261, "&Help on Tessel..."};
inline constexpr Message MenuAbout{262, "&About Tessel..."};
inline constexpr Message MenuReview{263, "&Review / Restart..."};
inline constexpr Message MenuMachineList{264, "&Machine List..."};
inline constexpr Message NcProgramsFilter{324, "NC Programs"};
inline constexpr Message AllFilesFilter{325, "All Files"};

// Status line
inline constexpr Message Ready{176, "Ready"};
inline constexpr Message PortOpen{176, "Port open"};
inline constexpr Message DownloadInProgress{177, "Download in progress"};
inline constexpr Message WaitingForMachine{178, "Waiting for machine tool"};
inline constexpr Message FileSentWaiting{178, "File Sent. Waiting for response from machine tool"};
inline constexpr Message UploadInProgress{181, "Upload in progress"};
inline constexpr Message SenderStopped{185,
    "Sender has stopped transmitting - End of data assumed - Press Stop to save file"};
inline constexpr Message DownloadCancelled{186, "Download cancelled"};
inline constexpr Message UploadCancelled{186, "Upload cancelled"};
inline constexpr Message NoFileSpecified{187, "No file specified"};
inline constexpr Message MachineReady{188, "Machine tool indicates ready to receive"};
inline constexpr Message DownloadComplete{189, "Download complete"};
inline constexpr Message MachineCompletion{190, "Machine tool indicates completion"};
inline constexpr Message DownloadTimeout{191, "Download stopped due to timeout"};
inline constexpr Message DownloadFatalTimeout{191, "Download stopped due to fatal time out"};
inline constexpr Message DownloadStoppedPrefix{192, "Download stopped "};  // + error text
inline constexpr Message DownloadStopped{192, "Download stopped"};
inline constexpr Message UploadComplete{193, "Upload complete"};
inline constexpr Message UploadTimeout{194, "Upload stopped due to time out"};
inline constexpr Message UploadFatalTimeout{194, "Upload stopped due to fatal time out"};
inline constexpr Message EndOfDataSaved{195, "End-of-data received - File Saved"};
inline constexpr Message EndOfDataClosing{195, "End-of-data received from machine tool - Closing Files"};
inline constexpr Message UploadStoppedPrefix{196, "Upload stopped "};  // + error text
inline constexpr Message FileSaved{197, "File saved"};
inline constexpr Message WaitingForData{198, "Waiting for data from machine tool"};
inline constexpr Message HandshakeFailed{199, "Unable to handshake with machine tool"};
inline constexpr Message PortDoesNotExist{201, "Port does not exist"};
inline constexpr Message UnknownPortError{205, "Unknown error opening port"};
inline constexpr Message FileNotFound{206, "File not found: "};  // + file name
inline constexpr Message PortAlreadyInUse{220, "Port is already in use"};
inline constexpr Message PortInUseByOther{220, "Port is in use by another application"};
inline constexpr Message ProtocolError{223, "Error"};  // + error code in decimal
inline constexpr Message LineError{224, "Line error"};
inline constexpr Message XoffReceived{228, "Xoff received from machine tool"};
inline constexpr Message DownloadPrefixAtBlock{229, "Download with prefix and starting at block: "};
inline constexpr Message DownloadAtBlock{230, "Download starting at block: "};
inline constexpr Message DownloadWithPrefix{231, "Download with prefix"};

// Message boxes
inline constexpr Message ConfigDamaged{200,
    "Tessel configuration file is damaged. Machine parameters may be incorrect."};
inline constexpr Message ConfigReadFailed{221,
    "Error reading configuration file. Tessel can not proceed."};
inline constexpr Message FilterMemory{225, "Insufficient memory to filter file"};
inline constexpr Message DownloadMemory{226, "Insufficient memory to download file"};
inline constexpr Message NoUploadedFile{227, "No current uploaded file"};

// Dialog buttons and shared captions
inline constexpr Message Ok{52, "OK"};
inline constexpr Message Cancel{53, "Cancel"};
inline constexpr Message Browse{54, "Browse"};
inline constexpr Message ClearText{55, "Clear Text"};
inline constexpr Message ClosePort{56, "Close Port"};
inline constexpr Message OpenPort{57, "Open Port"};
inline constexpr Message Close{58, "Close"};
inline constexpr Message AddPrefix{59, "Add Prefix"};
inline constexpr Message SetBlock{60, "Set Block"};
inline constexpr Message Search{61, "Search"};
inline constexpr Message AcceptPrefix{62, "Accept Prefix"};
inline constexpr Message RemovePrefix{63, "Remove Prefix"};
inline constexpr Message SaveLogFile{64, "Save Log File"};
inline constexpr Message MoveUp{65, "Move Up"};
inline constexpr Message MoveDown{66, "Move Down"};
inline constexpr Message Add{67, "Add"};
inline constexpr Message Delete{68, "Delete"};
inline constexpr Message SearchFor{321, "Search for..."};

// Machine settings dialog
inline constexpr Message PageFileSpecifications{75, "File Specifications"};
inline constexpr Message PageCommunication{76, "Communication"};
inline constexpr Message PageDataSpecifications{77, "Data Specifications"};
inline constexpr Message PageFilters{78, "Filters"};
inline constexpr Message ParityNone{150, "None"};
inline constexpr Message ParityOdd{151, "Odd"};
inline constexpr Message ParityEven{152, "Even"};
inline constexpr Message HandshakeNone{153, "None"};  // also the terminal's "None" display option
inline constexpr Message HandshakeXonXoff{154, "Xon/Xoff"};
inline constexpr Message HandshakeHardware{155, "Hardware"};
inline constexpr Message HandshakeBoth{156, "Xon/Xoff/HW"};
inline constexpr Message ProtocolAscii{157, "ASCII"};
inline constexpr Message ProtocolXmodem{158, "Xmodem"};
inline constexpr Message ProtocolXmodemCrc{159, "Xmodem CRC"};
inline constexpr Message ProtocolXmodem1K{160, "Xmodem 1K"};
inline constexpr Message TriggerStartTitle{281, "Start:"};
inline constexpr Message TriggerReadyTitle{282, "Ready:"};
inline constexpr Message TriggerStopTitle{283, "Stop:"};
inline constexpr Message TriggerEndTitle{284, "End:"};
inline constexpr Message CapabilityDownload{285, "Download"};
inline constexpr Message CapabilityUpload{286, "Upload"};
inline constexpr Message EobGroup{287, "EOB"};
inline constexpr Message CharCodeGroup{288, "Char Code"};
inline constexpr Message DownloadFilterGroup{289, "Character Filter (Download)"};
inline constexpr Message FilterNulls{290, "Nulls"};
inline constexpr Message FilterSpaces{291, "Spaces"};
inline constexpr Message FilterComments{292, "Comments"};
inline constexpr Message FilterCharacters{293, "Characters:"};
inline constexpr Message LeaderGroup{294, "Leader"};
inline constexpr Message PunchLeader{295, "Punch Leader"};
inline constexpr Message PunchTrailer{296, "Punch Trailer"};
inline constexpr Message LeaderLength{297, "Length (Ft.)"};
inline constexpr Message CommunicationGroup{298, "Communication"};
inline constexpr Message ParityGroup{299, "Parity"};
inline constexpr Message DataBitsGroup{300, "Data Bits"};
inline constexpr Message CommPortGroup{301, "Comm Port"};
inline constexpr Message HandshakingGroup{302, "Handshaking"};
inline constexpr Message StopBitsGroup{303, "Stop Bits"};
inline constexpr Message LineSpeedGroup{304, "Line Speed"};
inline constexpr Message CapabilityGroup{305, "Capability and Default File Specifications"};
inline constexpr Message DirectoryColumn{306, "Directory"};
inline constexpr Message ExtensionColumn{307, "Extension"};
inline constexpr Message TriggerStringsGroup{308, "Trigger Strings"};
inline constexpr Message UploadFilterGroup{332, "Character Filter (Upload)"};
inline constexpr Message BlockDelayGroup{333, "Block Delay (msec)"};
inline constexpr Message ProtocolGroup{334, "Protocol"};
inline constexpr Message CapabilityColumn{335, "Capability"};
// Hint texts of the eight trigger edits, in the order of MachineConfig::triggers.
inline constexpr Message HintDownloadStart{350,
    "Character(s) sent to machine controller to tell it to start receiving data"};
inline constexpr Message HintDownloadReady{351,
    "Character(s) sent by machine controller when ready to receive data"};
inline constexpr Message HintDownloadStop{352,
    "Character(s) sent to machine controller to tell it that data transfer is complete"};
inline constexpr Message HintDownloadEnd{353,
    "Character(s) sent by machine controller to acknowledge that data transfer is complete"};
inline constexpr Message HintUploadStart{354,
    "Character(s) sent to machine controller when computer is ready to receive uploaded data"};
inline constexpr Message HintUploadReady{355,
    "Character(s) sent by machine controller to indicate start of upload"};
inline constexpr Message HintUploadStop{356,
    "Character(s) sent to machine controller to acknowledge that upload has finished"};
inline constexpr Message HintUploadEnd{357,
    "Character(s) sent by machine controller when it has finished uploading data"};
inline constexpr Message TriggerHints[8] = {
    HintDownloadStart, HintDownloadReady, HintDownloadStop, HintDownloadEnd,
    HintUploadStart, HintUploadReady, HintUploadStop, HintUploadEnd,
};

// Machine list
inline constexpr Message FirstMachinePrompt{101, "<Enter name of first machine here>"};
inline constexpr Message MachineListCaption{278, "Maintain Machine List"};

// Terminal
inline constexpr Message TerminalCaption{309, "Terminal Mode"};
inline constexpr Message LogOutput{310, "Log Output"};
inline constexpr Message Echo{311, "Echo"};
inline constexpr Message CrlfOut{312, "CRLF out"};
inline constexpr Message ControlDisplayGroup{314, "Control Character Display"};
inline constexpr Message ControlExpand{315, "Expand (e.g. <CR>"};
inline constexpr Message ControlStandard{316, "Standard (e.g. ^M)"};
inline constexpr Message LogParity{317, "Parity"};
inline constexpr Message LogDataBits{318, "Data Bits"};
inline constexpr Message LogPort{319, "Port"};
inline constexpr Message LogSpeed{320, "Speed"};
inline constexpr Message InMarker{326, "In-->"};
inline constexpr Message OutMarker{327, "Out->"};
inline constexpr Message PortOpenedLog{328, " Port Opened"};
inline constexpr Message PortClosedLog{329, " Port Closed"};

// Log viewer
inline constexpr Message LogFileCaption{323, "Log File"};

// Review window
inline constexpr Message ReviewCaption{322, "Review: "};  // + file name
inline constexpr Message BlockLabel{336, "Block:"};
inline constexpr Message AlternateStartBlock{104, "Alternate start block: "};  // + block number
inline constexpr Message NoAlternateStartBlock{106, "None"};

// About box
inline constexpr Message AboutCaption{337, "About Tessel"};
inline constexpr Message AboutLine1{375, "Tessel II"};
inline constexpr Message AboutLine2{376, "Serial DNC communications"};
inline constexpr Message AboutLine3{377, "for CNC machine tools"};
inline constexpr Message AboutLine4{378, "over RS-232 lines"};

} // namespace msg
} // namespace tessel
