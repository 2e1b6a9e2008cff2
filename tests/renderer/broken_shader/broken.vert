#version 120
attribute vec4 a_Position;
varying vec3 v_Color;
void main()
{
    v_Color = a_Position.xyz;
    gl_Position = a_Position;
}
