// The one application object of the command server: command line and files, the
// command loop, the reading side of the protocol and the connection commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "BufferedOutputFile.h"
#include "CommandInput.h"
#include "ParameterMap.h"

class SQLStatement;
struct _dd_table;
struct _dd_column;

class Application {
public:
    // A read or write of the command streams failed.
    class IOException {};
    // The command input reached its end.
    class IOExceptionEOF {};
    // The client broke the protocol (an impossible length, later unknown ids).
    class ApiException {};

    // One parameter of an Execute request; a null value is SQL NULL.
    struct ParameterValue {
        int number;
        std::shared_ptr<const std::string> value;
    };
    // Newest first: each parameter read goes to the front.
    using ParameterValueList = std::list<ParameterValue>;

    // programName: the path the program was started by (argv[0]).
    explicit Application(const char *programName);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Command line, files and command loop; the process's exit status.
    int Run(int argc, char **argv);
    void SetInputFile(const char *path);
    bool SetOutputFile(const char *path);
    void SetTraceFile(const char *path);
    void PrintUsage();
    // True after Exit or end of input, false when the loop failed.
    bool ProcessCommands();
    void SendLastFatalErrorMessage(const char *text);

    // Reading operations; all throw IOExceptionEOF / IOException from ReadBlock.
    void ReadBlock(void *buffer, std::size_t n);
    char ReadChar();
    void ReadCharExpect(char expected);
    void ReadComma();
    std::int32_t ReadInteger();
    bool ReadOptionalInteger(std::int32_t &out);
    // UXS text; nullopt when it did not convert. The first failure of a command writes the
    // error answer; later ones only set ConversionFailed, so a command answers once.
    // traceText false: the received bytes are not traced (the caller traces a masked form).
    std::optional<std::string> ReadString(bool traceText = true);
    // nullopt for '-' or for a string that did not convert; `absent` tells which.
    std::optional<std::string> ReadOptionalString(bool *absent = nullptr);
    // conversionFailed: a value did not convert (its error answer has been written).
    ParameterValueList ReadListOfParameterValues(bool *conversionFailed = nullptr);
    // True once a string of the current command failed to convert and was answered.
    bool ConversionFailed() const { return conversionAnswered_; }

    // Commands.
    void GetVersion();
    void Init();
    void Exit();
    void StartSession();
    void StopSession();
    bool ValidateConnectionParameters();
    // Data-dictionary questions ('R' and its sub-command byte).
    void RDIFunction();
    void RDITableColumns();
    void RDIChildColumnsOfCombined();
    void RDIReferenceInformation();
    // Reads the table name; the table, or null after writing the error answer.
    _dd_table *GetDDTable();
    // Reads a separator and a column position; the column, or null when there is no table
    // or (after the error answer) no such position.
    const _dd_column *ReadDDColumn(const _dd_table *table);

    // One started session: its id, its option text and the prepare mode the options give.
    struct SessionProperties {
        SessionProperties(int id, std::string options);
        int sessionId;
        std::string optionText;
        ParameterMap optionMap;
        int prepareMode;
    };
    // The newest properties of the session id; ApiException when it has none.
    SessionProperties &LookupSessionProperties(int id);

    // Statement commands: Prepare, Describe, Execute, Fetch, Break, Close.
    void Prepare();
    void Describe();
    void Execute();
    void Fetch();
    void Break();
    void Close();
    // One prepared statement of the statement table.
    struct StatementWrapper {
        int statementId;
        std::unique_ptr<SQLStatement> statement;
        ~StatementWrapper();
    };
    // The statement of that id; ApiException when there is none.
    StatementWrapper &LookupStatement(int id);
    // Binds the values in list order by each parameter's declared type: 0, or the failing
    // bind's result (its record in the statement). Throws SQLException (code 205) for a
    // text that does not read as its type.
    int BindParameters(StatementWrapper &wrapper, const ParameterValueList &values);
    // Init makes the session and statement tables (empty), and so do tests of the commands.
    void CreateTables();
    // Keeps the properties of a session the database client started; a session id that
    // comes back gets the new ones.
    SessionProperties &AddSession(int id, std::string options);

    BufferedOutputFile &Output() { return output_; }
    void SetInput(std::FILE *stream);
    char CurrentCommand() const { return currentCommand_; }
    const std::string &ProgramName() const { return programName_; }
    // What Init keeps of the connection options: the text and the parsed values.
    const std::optional<std::string> &ConnectionOptions() const { return connectionOptions_; }
    const ParameterMap &ConnectionParameters() const { return connectionParameters_; }

private:
    void _exit();
    // Close and Exit stop an open cursor first; a failure is logged, never thrown.
    void breakBeforeClose(StatementWrapper &wrapper);
    // Replaces the answer begun so far with the error of a failure, so that the client
    // reads one whole reply and the loop goes on.
    void answerFailure(const SQLException &failure);
    void captureInput(const void *bytes, std::size_t n);
    std::string connectionFailureMessage() const;
    // The database client's start and log-on; false when either failed.
    bool logOn();
    // Wipes the option text and the values of the password and the single-sign-on credentials.
    void wipeHandedOnSecrets();
    // Reads n bytes without reserving them ahead, so that a lying count costs only
    // what actually arrives; a secret leaves no copy in the blocks given up on the way.
    std::string readBytes(std::int64_t n, bool secret);

    std::optional<std::string> outputPath_;
    std::optional<std::string> tracePath_;
    char currentCommand_ = 0;
    bool conversionAnswered_ = false;
    std::string programPath_;
    std::optional<std::string> connectionOptions_;
    ParameterMap connectionParameters_;
    std::string programName_;
    std::FILE *inputFile_ = stdin;  // owned unless stdin; read through input_ only
    CommandInput input_;
    BufferedOutputFile output_;
    std::FILE *captureFile_ = nullptr;
    bool captureTried_ = false;
    bool cleanedUp_ = false;
    bool loggedOn_ = false;
    // Made by Init; before it session commands find no table.
    std::unique_ptr<std::map<int, std::unique_ptr<SessionProperties>>> sessions_;
    std::unique_ptr<std::map<int, std::unique_ptr<StatementWrapper>>> statements_;
};

extern Application *_theApp;
