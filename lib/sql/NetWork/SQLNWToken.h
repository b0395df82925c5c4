// The item types of a token string and the 2-byte token codes: the one list of the codes that
// the engine and the SQL agents of the drivers exchange. Header only, so that a driver's agent
// can share it.
#pragma once

#include <cstdint>

// The first byte of every item.
enum SQLNWTokenType : uint8_t {
    SQLNWTbs1 = 1,
    SQLNWTbs2 = 2,
    SQLNWTbs4 = 3,
    SQLNWTbs8 = 4,
    SQLNWTdouble = 5,
    SQLNWTmemory = 6,
    SQLNWTtoken = 7,
};

enum SQLNWToken : uint16_t {
    // Packet heads and driver-level packets.
    SQLNWTPacketForStmt = 1,
    SQLNWTPacketForSession = 2,
    SQLNWTPacketForDriver = 3,
    SQLNWTLanguageLevel = 7,
    SQLNWTHandlePendingPackets = 28,

    // Statement packet kinds.
    SQLNWTPacketPrepare = 11,
    SQLNWTPacketAttach = 12,
    SQLNWTPacketBindParams = 13,
    SQLNWTPacketSetTimeOut = 14,
    SQLNWTPacketSetMaxRows = 15,
    SQLNWTPacketExec = 16,
    SQLNWTPacketFetch = 17,
    SQLNWTPacketBreak = 18,
    SQLNWTPacketClose = 19,
    SQLNWTPacketDestroy = 20,
    SQLNWTPacketSkipRows = 21,

    // Answer kinds.
    SQLNWTMissingDDs = 27,
    SQLNWTDiagRec = 29,
    SQLNWTResultSet = 200,
    SQLNWTEndOfSet = 201,
    SQLNWTNrRowsProcessed = 210,

    // Statement states.
    SQLNWTStmtNotCreated = 30,
    SQLNWTStmtPrepared = 32,
    SQLNWTStmtAttached = 33,
    SQLNWTStmtExecuted = 34,

    // Markers.
    SQLNWTNull = 40,
    SQLNWTTerminator = 41,

    // Sort order.
    SQLNWTAscending = 50,
    SQLNWTDescending = 51,

    // Columns and aggregates.
    SQLNWTColumnId = 60,
    SQLNWTCountStar = 61,
    SQLNWTCount = 62,
    SQLNWTMin = 63,
    SQLNWTMax = 64,
    SQLNWTSum = 65,
    SQLNWTAvg = 66,

    // Trim specifications.
    SQLNWTTrimLeading = 70,
    SQLNWTTrimTrailing = 71,
    SQLNWTTrimBoth = 72,

    // Set quantifiers.
    SQLNWTAll = 80,
    SQLNWTDistinct = 81,

    // Value types.
    SQLNWTTypeString = 101,
    SQLNWTTypeInteger = 102,
    SQLNWTTypeReal = 103,
    SQLNWTTypeDate = 104,
    SQLNWTTypeTimeStamp = 105,
    SQLNWTTypeIntervalDays = 106,
    SQLNWTTypeIntervalSeconds = 107,
    SQLNWTTypeRaw = 108,
    SQLNWTTypeArray = 110,

    // Join types.
    SQLNWTJoinTypeInner = 120,
    SQLNWTJoinTypeLeft = 121,
    SQLNWTJoinTypeRight = 122,
    SQLNWTJoinTypeFull = 123,

    // Date-time fields.
    SQLNWTDateTimeYear = 130,
    SQLNWTDateTimeMonth = 131,
    SQLNWTDateTimeDay = 132,
    SQLNWTDateTimeHour = 133,
    SQLNWTDateTimeMinute = 134,
    SQLNWTDateTimeSecond = 135,

    // Row sources.
    SQLNWTRSProject = 300,
    SQLNWTRSPrepare = 301,
    SQLNWTRSSort = 302,
    SQLNWTRSGroup = 303,
    SQLNWTRSFilter = 304,
    SQLNWTRSConstLeftOuterJoin = 305,
    SQLNWTRSJoin = 306,
    SQLNWTRSTable = 308,
    SQLNWTRSUnion = 309,
    SQLNWTRSHints = 310,

    // Searched delete and update run in the driver.
    SQLNWTETDelete = 330,
    SQLNWTETUpdate = 331,

    // Search conditions.
    SQLNWTSCAnd = 400,
    SQLNWTSCOr = 401,
    SQLNWTSCNot = 402,
    SQLNWTSCEquals = 410,
    SQLNWTSCNotEquals = 411,
    SQLNWTSCLessThan = 412,
    SQLNWTSCLessThanOrEquals = 413,
    SQLNWTSCGreaterThan = 414,
    SQLNWTSCGreaterThanOrEquals = 415,
    SQLNWTSCBetween = 420,
    SQLNWTSCInSet = 421,
    SQLNWTSCLikeRegexp = 422,
    SQLNWTSCInSubquery = 423,
    SQLNWTSCExists = 424,
    SQLNWTSCIsNull = 425,
    SQLNWTSCLikeAnsi = 426,

    // Value expressions.
    SQLNWTVEAdd = 500,
    SQLNWTVESubtract = 501,
    SQLNWTVEMultiply = 502,
    SQLNWTVEDivide = 503,
    SQLNWTVEModulo = 504,
    SQLNWTVEConcatenate = 510,
    SQLNWTVESubstr = 511,
    SQLNWTVETrim = 512,
    SQLNWTVEIndexing = 520,
    SQLNWTVEReinterpretCast = 530,
    SQLNWTVEColRef = 540,
    SQLNWTVEParameterRef = 541,
    SQLNWTVEScalarSubquery = 550,
    SQLNWTVEStringConst = 551,
    SQLNWTVEIntegerConst = 552,
    SQLNWTVERealConst = 553,
    SQLNWTVEDateConst = 554,
    SQLNWTVETimeStampConst = 555,
    SQLNWTVERawConst = 558,
    SQLNWTVESimpleCase = 559,
    SQLNWTVETextContent = 560,
    SQLNWTVEPTFunc = 561,
    SQLNWTVESearchedCase = 562,
    SQLNWTVECoalesce = 563,
    SQLNWTVEConvertTZ = 570,
    SQLNWTVECast = 571,
    SQLNWTVEExtract = 572,
    SQLNWTVEUpper = 573,
    SQLNWTVELower = 574,
    SQLNWTVEMLOneLang = 575,
    SQLNWTVEMLLangOf = 576,
    SQLNWTVEMLCheckInLang = 577,

    // Hints.
    SQLNWTIndexHints = 1002,
    SQLNWTNoIndexHints = 1003,
    SQLNWTHintsArrayFetchingEnabled = 1011,
    SQLNWTHintsArrayFetchingDisabled = 1012,
    SQLNWTHintsArrayFetchingSize = 1013,
    SQLNWTHintsOrdered = 1014,
    SQLNWTHintsStringHint = 1015,
    SQLNWTHintsRowModeAllRows = 1016,
    SQLNWTHintsRowModeFirstRows = 1017,
    SQLNWTHintsNoHints = 1018,
};
