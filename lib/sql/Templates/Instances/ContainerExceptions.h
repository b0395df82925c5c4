// The empty exception classes the container templates throw, one per condition.
#pragma once

class HashExNotExists {};
class RecyclerExNotExists {};
class SkipListExNotExists {};
class SkipListExDuplicate {};
class SLExNotExists {};
class SLExDuplicate {};
class StackExOverflow {};
class StackExUnderflow {};
