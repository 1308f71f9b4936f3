/*
 * Turns meshes, animations and camera tracks held in memory into file contents, in a binary and a
 * text form that carry nearly the same fields in the same order. Each public writer makes its own
 * cBinary or cText, walks the structure from front to back, lets small helpers append bones,
 * vertices and key frames, and returns the collected string. Nothing is shared between calls and
 * no file is opened here. Optional fields carry no tags of their own, so their presence has to
 * follow from types and counts written earlier. A change to the order in one form needs the same
 * change in the other.
 */
#include "ModelBuilder.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace modelbuild
{
namespace
{
// Appends values to a byte string in little-endian order, whatever the byte order of the machine
// it runs on, because wider values are split by shifts down to U8.
class cBinary
{
public:
    void U8(uint8_t v) { m_out.push_back(char(v)); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    // The low half goes first, and U16 puts its low byte first, so 0x01020304 comes out as 04 03
    // 02 01.
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F32(float f)
    {
        // Copies the bit pattern rather than converting the value, and without a pointer cast that
        // would break the aliasing rules. 1.0f is 0x3F800000 and is written as 00 00 80 3F.
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Vec(const tVec3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Quat(const tQuat& q)
    {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }
    void Name(const std::string& s)
    {
        // One byte of length stands before the characters and there is no terminator. 127
        // characters are the most accepted; 128 throws before anything of the name is appended,
        // and no writer here catches it, so the whole write is given up.
        if (s.size() >= 128)
            throw std::runtime_error("name too long: " + s);
        U8(uint8_t(s.size()));
        m_out += s;
    }
    std::string m_out;
};

// "%.9g" does not depend on the locale's decimal point only in the "C" locale; this writer
// never switches locales, and the program runs in "C".
class cText
{
public:
    // Words are neither quoted nor escaped, so a name holding a space would look like two words
    // and an empty one would leave only the separator.
    void Word(const std::string& s)
    {
        Space();
        m_out += s;
    }
    void Int(long long v)
    {
        Space();
        m_out += std::to_string(v);
    }
    void Float(float f)
    {
        // Nine significant digits are enough to get the same float back when the text is parsed.
        // The longest results, such as -1.17549435e-38, take 15 characters, well inside the
        // buffer.
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%.9g", double(f));
        Space();
        m_out += buffer;
    }
    void Vec(const tVec3& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Quat(const tQuat& q)
    {
        Float(q.x);
        Float(q.y);
        Float(q.z);
        Float(q.w);
    }
    void Line()
    {
        m_out += '\n';
        m_lineStart = true;
    }
    std::string m_out;

private:
    // Puts the separator before a value instead of after it, so lines have no leading or trailing
    // space: Int(4), Word("ab"), Line() gives "4 ab" and a line break.
    void Space()
    {
        if (!m_lineStart)
            m_out += ' ';
        m_lineStart = false;
    }
    bool m_lineStart = true;
};

// The record has no flag for the scale, so the caller decides from m_type, which is written ahead
// of it. The same test has to be used in the text form.
template <class W> void WriteBone(W& w, const tBoneRecord& b, bool withScale)
{
    w.Name(b.m_parent);
    w.Name(b.m_name);
    w.U16(uint16_t(b.m_type));
    w.Vec(b.m_pos);
    w.Quat(b.m_rot);
    if (withScale)
        w.Vec(b.m_scale);
}

void TextBone(cText& w, const tBoneRecord& b, bool withScale)
{
    w.Word(b.m_parent);
    w.Word(b.m_name);
    w.Int(b.m_type);
    w.Vec(b.m_pos);
    w.Quat(b.m_rot);
    if (withScale)
        w.Vec(b.m_scale);
    w.Line();
}

// Writes no count; the caller must have put the vertex count out beforehand.
void BinaryVertices(cBinary& w, const std::vector<tVertex>& vertices)
{
    for (const tVertex& v : vertices)
    {
        for (float f : v.m_pos)
            w.F32(f);
        for (float f : v.m_normal)
            w.F32(f);
        for (float f : v.m_uv)
            w.F32(f);
    }
}

void TextVertices(cText& w, const std::vector<tVertex>& vertices)
{
    for (const tVertex& v : vertices)
    {
        for (float f : v.m_pos)
            w.Float(f);
        for (float f : v.m_normal)
            w.Float(f);
        for (float f : v.m_uv)
            w.Float(f);
        w.Line();
    }
}
} // namespace

std::string WriteMeshBinary(const tMeshFile& mesh)
{
    cBinary w;
    // The explicit length keeps the zero byte, which would otherwise end the literal after three
    // characters.
    w.m_out.assign("BiN\0", 4);
    w.U16(uint16_t(mesh.m_bones.size()));
    for (const tBoneRecord& b : mesh.m_bones)
        WriteBone(w, b, b.m_type == 3 || b.m_type == 4);
    // No object count is written, so the objects simply run on to the end of the data.
    for (const tObject& o : mesh.m_objects)
    {
        w.Name(o.m_node);
        w.U16(uint16_t(o.m_meshType));
        w.Name(o.m_shader);
        if (o.m_meshType == 2)
        {
            w.U16(uint16_t(o.m_bones.size()));
            for (const tBoneRecord& b : o.m_bones)
                WriteBone(w, b, b.m_type > 2);
            // This one count covers both the weights and the vertices after them, so m_weights
            // needs exactly one entry per vertex. The count is 16 bits wide, as are the indices.
            w.U16(uint16_t(o.m_vertices.size()));
            for (const tWeight& wt : o.m_weights)
            {
                w.F32(wt.m_weight);
                w.U16(wt.m_bone0);
                w.U16(wt.m_bone1);
            }
        }
        else
        {
            w.U16(uint16_t(o.m_vertices.size()));
        }
        BinaryVertices(w, o.m_vertices);
        // Counts triangles, not indices: the 36 indices of a box give 12. The index list must be a
        // multiple of three long, or what follows would be out of step with the count.
        w.U16(uint16_t(o.m_indices.size() / 3));
        for (uint16_t i : o.m_indices)
            w.U16(i);
    }
    return w.m_out;
}

std::string WriteMeshText(const tMeshFile& mesh)
{
    cText w;
    w.Int(static_cast<long long>(mesh.m_bones.size()));
    w.Line();
    for (const tBoneRecord& b : mesh.m_bones)
        TextBone(w, b, b.m_type == 3 || b.m_type == 4);
    for (const tObject& o : mesh.m_objects)
    {
        w.Word(o.m_node);
        w.Int(o.m_meshType);
        w.Word(o.m_shader);
        w.Line();
        if (o.m_meshType == 2)
        {
            w.Int(static_cast<long long>(o.m_bones.size()));
            w.Line();
            for (const tBoneRecord& b : o.m_bones)
                TextBone(w, b, b.m_type > 2);
            w.Int(static_cast<long long>(o.m_vertices.size()));
            w.Line();
            for (const tWeight& wt : o.m_weights)
            {
                w.Float(wt.m_weight);
                w.Int(wt.m_bone0);
                w.Int(wt.m_bone1);
                w.Line();
            }
        }
        else
        {
            w.Int(static_cast<long long>(o.m_vertices.size()));
            w.Line();
        }
        TextVertices(w, o.m_vertices);
        w.Int(static_cast<long long>(o.m_indices.size() / 3));
        w.Line();
        // One triangle per line. The loop reads two entries beyond i, which also relies on a
        // length that is a multiple of three.
        for (size_t i = 0; i < o.m_indices.size(); i += 3)
        {
            w.Int(o.m_indices[i]);
            w.Int(o.m_indices[i + 1]);
            w.Int(o.m_indices[i + 2]);
            w.Line();
        }
    }
    return w.m_out;
}

namespace
{
// The key-frame block after its type name: shared by the animation sets and the camera tracks.
void KeyFrameBlock(cBinary& w, const tKeyFrameTrack& k)
{
    w.Name(k.m_keyType);
    w.Name(k.m_bone);
    w.U16(uint16_t(k.m_times.size()));
    // m_times sets the number of keys. Each other list is either empty, and then left out of every
    // key, or at least as long as m_times. The key type is written as given and not compared with
    // the lists, so the caller must keep them in agreement: "PosRot" with positions and rotations
    // takes 4 + 12 + 16 = 32 bytes a key.
    for (size_t i = 0; i < k.m_times.size(); ++i)
    {
        w.U32(k.m_times[i]);
        if (!k.m_positions.empty())
            w.Vec(k.m_positions[i]);
        if (!k.m_rotations.empty())
            w.Quat(k.m_rotations[i]);
        if (!k.m_visibility.empty())
            w.U16(uint16_t(k.m_visibility[i]));
    }
}

// Overloaded on the writer, with the same rules for the lists as the binary one; each key gets its
// own line.
void KeyFrameBlock(cText& w, const tKeyFrameTrack& k)
{
    w.Word(k.m_keyType);
    w.Word(k.m_bone);
    w.Int(static_cast<long long>(k.m_times.size()));
    w.Line();
    for (size_t i = 0; i < k.m_times.size(); ++i)
    {
        w.Int(k.m_times[i]);
        if (!k.m_positions.empty())
            w.Vec(k.m_positions[i]);
        if (!k.m_rotations.empty())
            w.Quat(k.m_rotations[i]);
        if (!k.m_visibility.empty())
            w.Int(k.m_visibility[i]);
        w.Line();
    }
}
} // namespace

// The two tracks follow each other without a count or label, so only their order tells the eye
// from the target.
std::string WriteCameraTrackBinary(const tKeyFrameTrack& eye, const tKeyFrameTrack& target)
{
    cBinary w;
    w.m_out.assign("BiN\0", 4);
    KeyFrameBlock(w, eye);
    KeyFrameBlock(w, target);
    return w.m_out;
}

std::string WriteCameraTrackText(const tKeyFrameTrack& eye, const tKeyFrameTrack& target)
{
    cText w;
    KeyFrameBlock(w, eye);
    KeyFrameBlock(w, target);
    return w.m_out;
}

std::string WriteAnimBinary(const tAnimFile& anim)
{
    cBinary w;
    w.m_out.assign("BiN\0", 4);
    w.U16(uint16_t(anim.m_controllers.size()));
    for (const tController& c : anim.m_controllers)
    {
        // The name written first in each case tells the layouts apart, since the controllers
        // differ in length and no size is stored.
        switch (c.m_kind)
        {
        case tController::KEYFRAME:
        {
            w.Name("AnimCtrl_KeyFrame");
            KeyFrameBlock(w, c.m_keys);
            break;
        }
        case tController::LIGHT:
        {
            const tLightTrack& l = c.m_light;
            w.Name("AnimCtrl_Light");
            w.Name(l.m_bone);
            w.U32(uint32_t(l.m_duration));
            w.U16(uint16_t(l.m_channels.size()));
            for (const tLightChannel& ch : l.m_channels)
            {
                w.Name(ch.m_name);
                // Stores keys, not floats: 12 values at 3 per key give 4. The width itself is not
                // written, must not be zero and should divide the number of values evenly.
                w.U16(uint16_t(ch.m_values.size() / size_t(ch.m_floatsPerKey)));
                for (float f : ch.m_values)
                    w.F32(f);
            }
            break;
        }
        case tController::LIPSYNC:
        {
            const tLipSyncTrack& s = c.m_lips;
            w.Name("AnimCtrl_LipSync");
            w.Name(s.m_bone);
            w.U16(uint16_t(s.m_times.size()));
            // Each key takes five bytes, the time and a one-byte value, so m_values must be at
            // least as long as m_times.
            for (size_t i = 0; i < s.m_times.size(); ++i)
            {
                w.U32(s.m_times[i]);
                w.U8(s.m_values[i]);
            }
            break;
        }
        case tController::TEXTURE:
        {
            const tTextureTrack& t = c.m_texture;
            w.Name("AnimCtrl_Texture");
            // The name's length counts its terminator here.
            w.U8(uint8_t(t.m_name.size() + 1));
            // Appended directly because Name would store the length without the terminator: "ab"
            // becomes 3, a, b, 0.
            w.m_out += t.m_name;
            w.U8(0);
            w.U16(uint16_t(t.m_times.size()));
            w.U16(uint16_t(t.m_vertices.size()));
            for (uint16_t v : t.m_vertices)
                w.U16(v);
            // Both counts stand ahead of the keys. The number of floats in a key is not stored, so
            // it has to follow from the vertex count, and m_coords needs an entry for each time.
            for (size_t k = 0; k < t.m_times.size(); ++k)
            {
                w.U32(t.m_times[k]);
                for (float f : t.m_coords[k])
                    w.F32(f);
            }
            break;
        }
        }
    }
    return w.m_out;
}

// Starts straight with the controller count, as the text form has no leading mark.
std::string WriteAnimText(const tAnimFile& anim)
{
    cText w;
    w.Int(static_cast<long long>(anim.m_controllers.size()));
    w.Line();
    for (const tController& c : anim.m_controllers)
    {
        switch (c.m_kind)
        {
        case tController::KEYFRAME:
        {
            w.Word("AnimCtrl_KeyFrame");
            KeyFrameBlock(w, c.m_keys);
            break;
        }
        case tController::LIGHT:
        {
            const tLightTrack& l = c.m_light;
            w.Word("AnimCtrl_Light");
            w.Word(l.m_bone);
            w.Int(l.m_duration);
            w.Int(static_cast<long long>(l.m_channels.size()));
            w.Line();
            for (const tLightChannel& ch : l.m_channels)
            {
                w.Word(ch.m_name);
                w.Int(static_cast<long long>(ch.m_values.size() / size_t(ch.m_floatsPerKey)));
                for (float f : ch.m_values)
                    w.Float(f);
                w.Line();
            }
            break;
        }
        case tController::LIPSYNC:
        {
            const tLipSyncTrack& s = c.m_lips;
            w.Word("AnimCtrl_LipSync");
            w.Word(s.m_bone);
            w.Int(static_cast<long long>(s.m_times.size()));
            w.Line();
            for (size_t i = 0; i < s.m_times.size(); ++i)
            {
                w.Int(s.m_times[i]);
                // Int takes a long long, so a byte-sized value is printed as a number and not as a
                // character.
                w.Int(s.m_values[i]);
                w.Line();
            }
            break;
        }
        case tController::TEXTURE:
        {
            const tTextureTrack& t = c.m_texture;
            w.Word("AnimCtrl_Texture");
            // Here the name is a plain word, without the length and terminator of the binary form.
            w.Word(t.m_name);
            w.Int(static_cast<long long>(t.m_times.size()));
            w.Int(static_cast<long long>(t.m_vertices.size()));
            for (uint16_t v : t.m_vertices)
                w.Int(v);
            w.Line();
            for (size_t k = 0; k < t.m_times.size(); ++k)
            {
                w.Int(t.m_times[k]);
                for (float f : t.m_coords[k])
                    w.Float(f);
                w.Line();
            }
            break;
        }
        }
    }
    return w.m_out;
}
} // namespace modelbuild
