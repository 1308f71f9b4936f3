#pragma once
// The AI base class as the tests register it: "obj_baseai" under the character, registered once
// for every test file that makes AI characters (a script name can be registered only once).

class cEntityReplicator;

cEntityReplicator* TestBaseAIReplicator();
