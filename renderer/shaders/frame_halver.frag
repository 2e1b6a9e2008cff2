#version 110
// A target pixel's centre is the shared corner of its 2x2 source block: the
// four texel centres lie half a texel away on each axis.
uniform sampler2D u_frame;
uniform vec2 u_texel;
varying vec2 v_block;
void main() {
    vec2 h = 0.5 * u_texel;
    vec4 sum = texture2D(u_frame, v_block + vec2(-h.x, -h.y)) + texture2D(u_frame, v_block + vec2(h.x, -h.y)) +
               texture2D(u_frame, v_block + vec2(-h.x, h.y)) + texture2D(u_frame, v_block + vec2(h.x, h.y));
    gl_FragColor = 0.25 * sum;
}
