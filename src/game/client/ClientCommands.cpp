// cQVClient's player commands: once a frame the key-bound actions, the mouse and the rotate keys
// become one PlayerCommand, which turns the predicted view at once, moves the camera of a client
// that only watches, and goes to the server in full (26 bytes) when it differs from the last one
// or ten frames have passed, else as the one byte "the same again".
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/input/Input.h"
#include "foundation/io/FrameTime.h"
#include "fx/FXEye.h"
#include "fx/GameSettings.h"
#include "game/GameFlags.h"
#include "game/World.h"
#include "game/client/ClientOverlays.h"
#include "game/client/QVClient.h"
#include "platform/Crt.h"
#include "platform/Time.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <cstdlib>

float g_swayPeriod = 0;
float g_swayTime = 0;
float g_swayDivisor = 0;

namespace
{
// The game rules type of a cut-scene level: no input at all.
constexpr int kCutSceneRules = 33;
// A full command goes out at least this often (frames), so a lost one is made good.
constexpr int kFullSendFrames = 10;
// What the watching camera collides with.
constexpr int kObserverMask = 0x43D;
// The watching camera stays this far off the walls.
constexpr float kObserverMargin = 0.3f;
// The slides of one move along the planes it meets; more means a corner that keeps it.
constexpr int kMaxSlides = 4;
// Health at or below which the sway may start (of 0 to 255).
constexpr int kSwayHealth = 15;
constexpr double kDegreesToRadians = 0.017453292;

float FrameTime()
{
    return float(g_frameTime);
}

// The zoom's slowing of the view: 1 without eye effects or for a zoom outside 0 to 1.
float ZoomFactor()
{
    if (!g_fxEye)
        return 1.0f;
    const float z = g_fxEye->m_fZoomLevel;
    if (!(z >= 0.0f && z <= 1.0f))
        return 1.0f;
    if (z < 0.5f)
        return 1.0f / (1.0f + 2.0f * z);
    return 1.0f / (2.0f + 16.0f * (z - 0.5f));
}

bool SameCommand(const PlayerCommand& a, const PlayerCommand& b)
{
    return a.m_pitch == b.m_pitch && a.m_yaw == b.m_yaw && a.m_roll == b.m_roll &&
           a.m_position.x == b.m_position.x && a.m_position.y == b.m_position.y &&
           a.m_position.z == b.m_position.z && a.m_buttons == b.m_buttons &&
           a.m_teamCommand == b.m_teamCommand;
}
} // namespace

void cQVClient::SendCommandsToServer()
{
    GUARD("cQVClient::SendCommandsToServer");
    PlayerCommand command = {};
    if (g_gameMenuOpen)
    {
        for (tKeyAction& action : g_keyActions)
            UpdateKeyState(&action);
    }
    else
        GetClientInput(&command);
    if (IsPaused())
        return;
    m_viewAngles.x += command.m_pitch;
    m_viewAngles.y += command.m_yaw;
    m_viewAngles.z += command.m_roll;
    command.m_sequence = m_nextSequence;
    if (++m_nextSequence > kMaxCommandSequence)
        m_nextSequence = 1;
    ClPrediction(command.m_pitch, command.m_yaw, command.m_roll);
    if (m_joinState == 0)
        MoveObserverCamera(command);
    command.m_position = m_cameraPos;
    SendInput(&command);
    UNGUARD;
}

void cQVClient::GetClientInput(PlayerCommand* command)
{
    GUARD("cQVClient::GetClientInput");
    if ((g_console && g_console->Opened()) || m_rulesType == kCutSceneRules)
        return;
    if (!g_chatOpen)
    {
        for (tKeyAction& action : g_keyActions)
            UpdateKeyState(&action);
        // With always-run on, the run key walks.
        if (g_gameSettings.alwaysRun)
            g_keyActions[KEYACTION_RUN].m_value = 1.0f - g_keyActions[KEYACTION_RUN].m_value;
        for (const tKeyAction& action : g_keyActions)
            if (action.m_value != 0.0f)
                command->m_buttons |= action.m_bits;
    }
    else
        for (tKeyAction& action : g_keyActions)
            action.m_value = 0.0f;
    if (g_gameSettings.lowHealthDizzy)
        UpdateDizzyMovement(command);
    UpdateMovement(command);
    UpdateCommands(command);
    UpdateTeamCommands(command);
    UNGUARD;
}

void cQVClient::UpdateKeyState(tKeyAction* action)
{
    action->m_value = 0.0f;
    if (!g_input)
        return;
    // The squad menu's keys (digits, Tab) are its own while it is open and until let go.
    const auto down = [](int key)
    {
        return key >= 0 && key < INPUT_KEY_COUNT && g_input->m_keyStates[key] != 0 &&
               !ClientHudHoldsKey(key);
    };
    if (down(action->m_key1) || down(action->m_key2))
        action->m_value = 1.0f;
}

void cQVClient::UpdateOrientation(PlayerCommand* command)
{
    const float f = ZoomFactor();
    const float dt = FrameTime();
    if (!g_gameMenuOpen && !g_chatOpen)
    {
        // A growing yaw turns to the right, as the mouse moved right turns: "rotate right" adds.
        command->m_yaw += g_keyActions[KEYACTION_ROTATE_RIGHT].m_value * g_obsYawSpeed * f * dt;
        command->m_yaw -= g_keyActions[KEYACTION_ROTATE_LEFT].m_value * g_obsYawSpeed * f * dt;
    }
    if (g_input)
    {
        command->m_yaw += float(g_input->m_mouseMoveX) * g_obsMouseSpeed * f;
        command->m_pitch += float(g_input->m_mouseMoveY) * g_obsMouseSpeed * f;
    }
}

void cQVClient::UpdateMovement(PlayerCommand* command)
{
    UpdateOrientation(command);
    if (g_gameMenuOpen || g_chatOpen)
        return;
    const float dt = FrameTime();
    const tKeyAction* a = g_keyActions;
    command->m_sideways += (a[KEYACTION_STRAFE_RIGHT].m_value - a[KEYACTION_STRAFE_LEFT].m_value) *
                           g_obsStrafeSpeed * dt;
    command->m_forward +=
        (a[KEYACTION_FORWARD].m_value - a[KEYACTION_BACKWARD].m_value) * g_obsMoveSpeed * dt;
    const float run = a[KEYACTION_RUN].m_value;
    if (run != 0.0f)
    {
        command->m_forward *= g_obsRunFactor * run;
        command->m_sideways *= g_obsRunFactor * run;
        command->m_upward *= g_obsRunFactor * run;
    }
}

void cQVClient::UpdateDizzyMovement(PlayerCommand* command)
{
    const int h = m_health;
    if (h > kSwayHealth)
        return;
    if (g_swayPeriod == 0.0f)
    {
        const int r1 = rand();
        if (r1 % 100 <= 4 * h)
            return;
        const int r2 = rand();
        if (r2 % 100 != 10)
            return;
        g_swayTime = 0;
        const float s = 1.0f - float(h) * 0.01f * 6.6666665f;
        if (s + 0.2f == 0.15f)
            g_swayPeriod = 0.15f;
        else
            g_swayPeriod = 0.15f + std::fmod(float(rand()) * 0.01f, s + 0.05f);
        g_swayDivisor = s + 0.1f;
    }
    g_swayTime += FrameTime();
    if (g_swayTime > g_swayPeriod)
    {
        g_swayTime = 0;
        g_swayPeriod = 0;
        return;
    }
    if (command->m_buttons & 0x1)
    {
        const double w = std::sin(double(GetTickCount()) * 0.01 / double(g_swayDivisor));
        command->m_buttons |= w < 0.0 ? 0x4u : 0x8u;
    }
}

void cQVClient::UpdateTeamCommands(PlayerCommand* command)
{
    // The head-up display's team-command state; none without a display.
    command->m_teamCommand = uint8_t(ClientHudTeamCommand());
}

void cQVClient::UpdateCommands(PlayerCommand*) {}

void cQVClient::MoveObserverCamera(const PlayerCommand& command)
{
    GUARD("cQVClient::MoveObserverCamera");
    const double p = double(m_viewAngles.x) * kDegreesToRadians;
    const double y = double(m_viewAngles.y) * kDegreesToRadians;
    const double r = double(m_viewAngles.z) * kDegreesToRadians;
    const double sp = std::sin(p), cp = std::cos(p);
    const double sy = std::sin(y), cy = std::cos(y);
    const double sr = std::sin(r), cr = std::cos(r);
    const cVector3 right(float(cr * cy + sr * sp * sy), float(sr * cp),
                         float(sr * sp * cy - cr * sy));
    const cVector3 up(float(cr * sp * sy - sr * cy), float(cr * cp), float(cr * sp * cy + sr * sy));
    const cVector3 ahead(float(cp * sy), float(-sp), float(cp * cy));
    cVector3 move(
        right.x * command.m_sideways + up.x * command.m_upward + ahead.x * command.m_forward,
        right.y * command.m_sideways + up.y * command.m_upward + ahead.y * command.m_forward,
        right.z * command.m_sideways + up.z * command.m_upward + ahead.z * command.m_forward);
    if (!g_world)
        return;
    tRayHit hit = {};
    for (int slide = 0;
         slide < kMaxSlides && g_world->RayHit(m_cameraPos, move, 1.0f, &hit, kObserverMask);
         ++slide)
    {
        const float d = move.x * hit.m_normal.x + move.y * hit.m_normal.y + move.z * hit.m_normal.z;
        move.Set(move.x - hit.m_normal.x * d, move.y - hit.m_normal.y * d,
                 move.z - hit.m_normal.z * d);
    }
    const cVector3 to(m_cameraPos.x + move.x, m_cameraPos.y + move.y, m_cameraPos.z + move.z);
    if (!g_world->PointInSolid(to, kObserverMask))
        m_cameraPos = to;
    static const cVector3 kAxes[6] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},
                                      {-1, 0, 0}, {0, 1, 0},  {0, -1, 0}};
    for (const cVector3& axis : kAxes)
        if (g_world->RayHit(m_cameraPos, axis, kObserverMargin, &hit, kObserverMask))
            m_cameraPos.Set(hit.m_point.x - axis.x * kObserverMargin,
                            hit.m_point.y - axis.y * kObserverMargin,
                            hit.m_point.z - axis.z * kObserverMargin);
    UNGUARD;
}

void cQVClient::SendInput(PlayerCommand* command)
{
    GUARD("cQVClient::SendInput");
    ++m_framesSinceFullCommand;
    const bool full =
        !SameCommand(*command, m_lastCommand) || m_framesSinceFullCommand >= kFullSendFrames;
    m_lastCommand = *command;
    StartMessage(0);
    cGameMsgWriter out(m_message);
    if (full)
    {
        if (m_pendingCommands.IsFull())
        {
            PlayerCommand oldest;
            m_pendingCommands.DeQ(oldest);
        }
        m_pendingCommands.EnQ(*command);
        out.WriteU8(ClMsg_Command);
        out.WriteU16(uint16_t(command->m_sequence));
        out.WriteU16(AngleToWire(command->m_pitch));
        out.WriteU16(AngleToWire(command->m_yaw));
        out.WriteU16(AngleToWire(command->m_roll));
        out.WriteVec3(command->m_position);
        out.WriteU32(command->m_buttons);
        out.WriteU8(command->m_teamCommand);
        m_framesSinceFullCommand = 0;
    }
    else
        out.WriteU8(ClMsg_SameCommand);
    EndMessage(kGameMsgUnreliable);
    SendMessages();
    UNGUARD;
}
